#pragma once
// Monitors: the desktop's monitors as the overlay placement needs them.
#include <cstdint>
#include <optional>
#include <vector>

namespace murmel::platform {

struct MonitorInfo {
  std::int32_t x = 0;  // physical pixels
  std::int32_t y = 0;
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  double scale_factor = 1.0;
};

class Monitors {
 public:
  virtual ~Monitors() = default;
  // In the order the desktop enumerates them; empty when none can be read.
  virtual std::vector<MonitorInfo> list() const = 0;
  // The primary monitor (the one holding the point (0, 0) when the desktop
  // names none); none without any monitor.
  virtual std::optional<MonitorInfo> primary() const = 0;
};

}  // namespace murmel::platform
