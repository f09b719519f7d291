/*
 * Fills in WindowConfig for the two windows. Both start hidden; in portable mode their web-view
 * data goes to "webview" under the portable folder, for example "/data/murmel" gives
 * "/data/murmel/webview".
 */
#include "app/window_configs.h"

#include "app/main_window.h"
#include "pipeline/overlay/overlay_placement.h"
#include "pipeline/overlay/overlay_signals.h"

namespace murmel::app {
namespace {

std::optional<std::filesystem::path> web_data_folder(const std::optional<std::filesystem::path>& portable) {
  if (!portable) return std::nullopt;
  return *portable / "webview";
}

}  // namespace

platform::WindowConfig main_window_config(const std::optional<std::filesystem::path>& portable_folder) {
  platform::WindowConfig config;
  config.label = std::string(kMainWindowLabel);
  config.url = kMainPageUrl;
  config.title = "Murmel";
  config.width = 680;
  config.height = 570;
  // The minimum equals the starting size, so the window can grow but not shrink, and it cannot be
  // maximized.
  config.min_size = std::pair{680.0, 570.0};
  config.resizable = true;
  config.maximizable = false;
  config.visible = false;
  config.data_directory = web_data_folder(portable_folder);
  return config;
}

// The overlay takes its size from the overlay constants and is a transparent, undecorated,
// shadowless box kept on top. It is created unfocused, out of the taskbar, and cannot be closed,
// minimized or resized by the user.
platform::WindowConfig overlay_window_config(const std::optional<std::filesystem::path>& portable_folder) {
  platform::WindowConfig config;
  config.label = std::string(pipeline::overlay::kOverlayWindowLabel);
  config.url = kOverlayPageUrl;
  config.title = "Recording";
  config.width = pipeline::overlay::kOverlayWidth;
  config.height = pipeline::overlay::kOverlayHeight;
  config.resizable = false;
  config.minimizable = false;
  config.maximizable = false;
  config.closable = false;
  config.visible = false;
  config.decorations = false;
  config.shadow = false;
  config.transparent = true;
  config.always_on_top = true;
  config.focus = false;
  config.skip_taskbar = true;
  config.data_directory = web_data_folder(portable_folder);
  return config;
}

}  // namespace murmel::app
