#pragma once
// Every window's events, the main window's and the overlay's alike: a close
// request hides the window instead, a theme change puts the tray back to its
// idle picture for the new theme.
#include "platform/app_state.h"
#include "platform/windows.h"

namespace murmel::app {

// Main thread.
void handle_window_event(platform::AppState& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace murmel::app
