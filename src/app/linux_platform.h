#pragma once
// The Linux implementations of the platform layers: the only place that
// picks them.
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyhook/input_source.h"
#include "platform/app_state.h"
#include "platform/event_hub.h"
#include "platform/audio_host.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/consent.h"
#include "platform/dialog.h"
#include "platform/global_shortcut.h"
#include "platform/input_simulator.h"
#include "platform/main_loop.h"
#include "platform/monitors.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/sound_player.h"
#include "platform/system_mute.h"
#include "platform/windows.h"
#include "util/result.h"

namespace murmel::app {

struct PlatformLayers {
  std::unique_ptr<platform::Paths> paths;
  std::unique_ptr<platform::SingleInstance> single_instance;
  std::shared_ptr<platform::MainLoop> main_loop;
};

// What `run` needs before the desktop: paths, the single-instance guard and
// the main loop (jobs posted to it wait until it runs), which SIGINT and
// SIGTERM end in order.
PlatformLayers make_early_layers();

// The tray at its point of the start-up.
struct TrayStart {
  // Creates the tray with its idle picture and menu, registers it (as
  // pipeline::TrayIcon and commands::TrayControl), hides it when
  // `show_tray_icon` is off and follows "model-state-changed". An error ends
  // the start-up. `main_window_is_light` tells the pictures' theme.
  std::function<util::Status(platform::AppState& app, std::function<bool()> main_window_is_light)> create;
  // Calls `answer` on the main thread: whether a notification-area host
  // showed up within `timeout`.
  std::function<void(platform::AppState& app, std::chrono::milliseconds timeout, std::function<void(bool)> answer)>
      wait_for_host;
};

struct DesktopLayers {
  std::shared_ptr<platform::AudioHost> audio_host;
  std::shared_ptr<platform::SoundPlayer> sound_player;
  std::shared_ptr<platform::SystemMute> mute;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Consent> consent;
  std::shared_ptr<platform::Windows> windows;
  std::shared_ptr<platform::Dialog> dialog;
  std::shared_ptr<platform::Opener> opener;
  std::shared_ptr<platform::Autostart> autostart;
  std::shared_ptr<platform::Monitors> monitors;
  std::shared_ptr<platform::GlobalShortcut> global_shortcut;
  std::shared_ptr<tobrin_keys::InputSource> key_source;
  // Makes the input simulator when the front end asks for it.
  std::function<std::shared_ptr<platform::InputSimulator>()> make_input_simulator;
  TrayStart tray;
  // Serves the embedded pages on the windows' web context and joins every
  // web view to the commands; before the first window is created.
  std::function<void(platform::AppState& app, platform::EventHub& events, bool debug,
                     const std::optional<std::filesystem::path>& web_data_folder)>
      install_pages;
  // Offers the clipboard's content to a clipboard manager before the
  // program leaves; empty when the platform has none.
  std::function<void()> hand_over_clipboard;
};

// The desktop: GTK on the current display (a warning when there is none),
// the windows in the shared web context, and the device layers. Main thread
// (the loop's thread, before or inside its run).
// Replaces this process with a new run of the executable with `args`;
// returns only on failure.
util::Status run_program_again(const std::vector<std::string>& args);

DesktopLayers make_desktop_layers(const platform::Paths& paths, std::shared_ptr<platform::MainLoop> main_loop);

}  // namespace murmel::app
