#pragma once
// The shell's services that setting commands call after a change. The shell
// registers its implementations in AppState; a command whose service is not
// registered skips that follow-up (and says so in the debug log).
#include <string_view>

#include "util/result.h"

namespace murmel::commands {

// Start of the program at log-on.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual util::Status enable() = 0;
  virtual util::Status disable() = 0;
  virtual bool is_enabled() const = 0;
};

// The tray icon's menu and visibility.
class TrayControl {
 public:
  virtual ~TrayControl() = default;
  // Rebuilds the menu in its idle layout with the labels of `language`.
  virtual void update_tray_menu(std::string_view language) = 0;
  virtual void set_tray_visibility(bool visible) = 0;
};

// Places the overlay window after the stored overlay position.
class OverlayPlacement {
 public:
  virtual ~OverlayPlacement() = default;
  virtual void update_overlay_position() = 0;
};

}  // namespace murmel::commands
