#pragma once
// TrayIcon: the tray's look for the dictation's stage. The shell implements
// it; the pipeline calls it at every change of stage.
#include <cstdint>

namespace murmel::pipeline {

enum class TrayIconState : std::uint8_t { Idle = 0, Recording = 1, Transcribing = 2 };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // Sets the icon for `state` (light or dark file after the main window's
  // theme) and rebuilds the menu for it. Callable from any thread: off the
  // main thread it posts the change there and returns without waiting.
  virtual void change_tray_icon(TrayIconState state) = 0;
};

}  // namespace murmel::pipeline
