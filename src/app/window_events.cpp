/*
 * Handles window events on the main thread. A close request is cancelled and the window is hidden
 * instead. A theme change is logged and resets the tray icon.
 */
#include "app/window_events.h"

#include "app/logging.h"
#include "pipeline/tray_icon.h"
#include "util/log.h"

namespace murmel::app {

void handle_window_event(platform::AppState& app, platform::Window& window, platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEvent::Kind::CloseRequested:
      // Closing never ends the program; the window comes back hidden.
      if (event.close) event.close->prevent_close();
      (void)window.hide();
      return;
    case platform::WindowEvent::Kind::ThemeChanged:
      log::info(kLibTarget, "Theme changed to: {}", platform::theme_name(event.theme));
      // With no tray icon registered, the theme change is only logged.
      if (auto tray = app.try_get<pipeline::TrayIcon>()) tray->change_tray_icon(pipeline::TrayIconState::Idle);
      return;
  }
}

}  // namespace murmel::app
