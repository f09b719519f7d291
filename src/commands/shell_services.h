#pragma once
// The shell's services that commands call. The shell (or, for UpdateCheck,
// the updater) registers its implementations in AppState; a command whose
// service is not registered skips that call (and says so in the debug log).
#include <memory>
#include <string_view>

#include "platform/autostart.h"
#include "platform/input_simulator.h"

#include "util/result.h"

namespace murmel::commands {

// Start of the program at log-on.
using Autostart = platform::Autostart;

// The tray icon's menu and visibility.
class TrayControl {
 public:
  virtual ~TrayControl() = default;
  // Rebuilds the menu in its idle layout with the labels of `language`.
  virtual void update_tray_menu(std::string_view language) = 0;
  virtual void set_tray_visibility(bool visible) = 0;
};

// The updater's check on request. Registered by the updater; while none is,
// trigger_update_check answers null.
class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;
  // Starts one check as a task and returns at once, without waiting for it;
  // every call starts its own check.
  virtual void trigger_update_check() = 0;
};

// The main window, as the shell shows it (restore, show, focus). Its own
// failures are logged by the shell and never reach the caller.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show_main_window() = 0;
};

// Makes the desktop's input simulator with its default settings, for
// initialize_input_simulator (the shell picks the implementation).
class InputSimulatorFactory {
 public:
  virtual ~InputSimulatorFactory() = default;
  virtual std::shared_ptr<platform::InputSimulator> create_input_simulator() = 0;
};

// Places the overlay window after the stored overlay position.
class OverlayPlacement {
 public:
  virtual ~OverlayPlacement() = default;
  virtual void update_overlay_position() = 0;
};

}  // namespace murmel::commands
