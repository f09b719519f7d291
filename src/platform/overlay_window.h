#pragma once
// OverlayWindow: the small always-on-top window that shows a dictation's
// state. The shell creates it (hidden) and implements these operations by
// forwarding them to the main thread; none of them waits for that thread.
#include <memory>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  virtual util::Status show() = 0;
  virtual util::Status hide() = 0;
  // Top-left corner in logical pixels.
  virtual util::Status set_position(double x, double y) = 0;
  // Above every other window, without taking the keyboard focus from the
  // application the user dictates into. Call on the main thread.
  virtual util::Status keep_above_without_focus() = 0;
};

// Windows by label; null when no window of that label exists.
class OverlayWindowLookup {
 public:
  virtual ~OverlayWindowLookup() = default;
  virtual std::shared_ptr<OverlayWindow> find(std::string_view label) const = 0;
};

}  // namespace murmel::platform
