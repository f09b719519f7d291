#pragma once
// Autostart: the program's start at log-on, without flags.
#include "util/result.h"

namespace murmel::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual util::Status enable() = 0;
  virtual util::Status disable() = 0;
  virtual bool is_enabled() const = 0;
};

}  // namespace murmel::platform
