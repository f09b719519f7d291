/*
 * Builds the Linux platform layers in two stages. make_early_layers gives the paths, the
 * single-instance guard and a GLib main loop that termination signals end. make_desktop_layers
 * opens the display and wires audio, mute, the X11 clipboard, GTK windows and dialogs, autostart,
 * monitors, shortcuts and input simulation. Tray creation, the tray-host wait and page
 * installation come back as callbacks, so they run later against the application state the core
 * fills. The page installer registers the command registry and the page bridge in that state, and
 * joins each new web view to the bridge.
 */
#include "app/linux_platform.h"

#include "app/logging.h"
#include "app/tray/tray_service.h"
#include "commands/bridge_dispatch.h"
#include "commands/command_registry.h"
#include "history/history_manager.h"
#include "keyhook/x11_input_source.h"
#include "platform/bridge_services.h"
#include "platform/linux/audio_backend.h"
#include "platform/linux/ayatana_tray.h"
#include "platform/linux/desktop_display.h"
#include "platform/linux/exec_self.h"
#include "platform/linux/gdk_monitors.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_message_box.h"
#include "platform/linux/gtk_windows.h"
#include "platform/linux/no_consent.h"
#include "platform/linux/page_host.h"
#include "platform/linux/pulse_system_mute.h"
#include "platform/linux/termination_signals.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/web_context.h"
#include "platform/linux/webkit_bridge.h"
#include "platform/linux/x11_clipboard_owner.h"
#include "platform/linux/x11_global_shortcut.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_paths.h"
#include "platform/linux/xtest_input_simulator.h"
#include "util/log.h"

namespace murmel::generated {
platform::EmbeddedAssetTable pages();
}

namespace murmel::app {

PlatformLayers make_early_layers() {
  PlatformLayers layers;
  layers.paths = std::make_unique<platform::linux_impl::XdgPaths>();
  // The same application identifier also names the autostart entry and the Ayatana tray below.
  layers.single_instance = std::make_unique<platform::linux_impl::UnixSingleInstance>(platform::kAppIdentifier);
  layers.main_loop = std::make_shared<platform::GlibMainLoop>();
  // Hooked up right after the loop exists, before any desktop layer is built.
  platform::linux_impl::exit_loop_on_termination(*layers.main_loop);
  return layers;
}

util::Status run_program_again(const std::vector<std::string>& args) {
  return platform::linux_impl::exec_self(args);
}

DesktopLayers make_desktop_layers(const platform::Paths& paths, std::shared_ptr<platform::MainLoop> main_loop) {
  // A missing display is only warned about; the remaining layers are still built and the start-up
  // carries on.
  if (!platform::linux_impl::open_desktop_display())
    log::warn(kLibTarget, "No desktop display could be opened; windows and the clipboard are unavailable");
  DesktopLayers layers;
  auto audio = platform::linux_impl::make_audio_backend();
  layers.audio_host = std::move(audio.host);
  layers.sound_player = std::move(audio.player);
  layers.mute = std::make_shared<platform::linux_impl::PulseSystemMute>();
  // Served from a thread of its own: a paste blocks the main thread while
  // the target application asks us for the text.
  layers.clipboard = platform::linux_impl::make_x11_clipboard_owner();
  // The lambda holds its own copy of the shared pointer, so the clipboard owner stays alive for
  // the hand-over even if the layers' field is later reset.
  layers.hand_over_clipboard = [clipboard = layers.clipboard] {
    platform::linux_impl::hand_clipboard_to_manager(*clipboard);
  };
  layers.consent = std::make_shared<platform::linux_impl::NoConsent>();
  layers.windows = std::make_shared<platform::linux_impl::GtkWindows>(main_loop);
  layers.dialog = std::make_shared<platform::linux_impl::GtkMessageBox>(main_loop);
  layers.opener = std::make_shared<platform::linux_impl::GioOpener>();
  // The autostart entry points at the executable named "murmel" in the running program's
  // executable folder.
  layers.autostart = std::make_shared<platform::linux_impl::XdgAutostart>(
      platform::kAppIdentifier, "Murmel", paths.executable_dir() / "murmel");
  layers.monitors = std::make_shared<platform::linux_impl::GdkMonitors>();
  layers.global_shortcut = platform::make_x11_global_shortcut();
  layers.key_source = tobrin_keys::make_x11_input_source();
  // A factory rather than an instance: each call makes a fresh XTest simulator, and only when
  // asked.
  layers.make_input_simulator = [] { return platform::linux_impl::make_xtest_input_simulator(); };
  // The tray callback runs after this function returns, so it keeps a pointer to `paths`, which
  // must outlive the layers.
  const platform::Paths* resolved = &paths;
  // The second parameter, the window's light or dark theme, is unnamed and not used by this Linux
  // tray creation.
  layers.tray.create = [resolved](platform::AppState& app, std::function<bool()>) -> util::Status {
    TrayServiceOptions options;
    // Wraps Ayatana tray creation: an error is passed through as it stands, and a created tray is
    // returned as the platform::Tray base.
    options.make_tray = [](const std::filesystem::path& first_icon) -> util::Result<std::shared_ptr<platform::Tray>> {
      auto tray = platform::linux_impl::AyatanaTray::create(platform::kAppIdentifier, first_icon);
      if (!tray) return util::fail(tray.error());
      return std::shared_ptr<platform::Tray>(*tray);
    };
    options.paths = resolved;
    // Only the outcome is kept here; the service object returned on success is dropped at this
    // point.
    auto service = create_tray_service(app, std::move(options));
    if (!service) return util::fail(service.error());
    return util::ok();
  };
  layers.tray.wait_for_host = [](platform::AppState& app, std::chrono::milliseconds timeout,
                                 std::function<void(bool)> answer) {
    // With no TrayService registered, `answer(false)` is called at once and synchronously, without
    // any wait.
    if (auto service = app.try_get<TrayService>()) {
      service->wait_for_host(timeout, std::move(answer));
      return;
    }
    answer(false);
  };
  layers.install_pages = [main_loop, dialog = layers.dialog, opener = layers.opener](
                             platform::AppState& app, platform::EventHub& events, bool debug,
                             const std::optional<std::filesystem::path>& web_data_folder) {
    // The context is created by the first look-up: its data folder first.
    if (web_data_folder) platform::linux_impl::set_web_context_data_directory(*web_data_folder);
    // The registry is registered in the state before the bridge is built, and its command handler
    // becomes the bridge's dispatch.
    std::shared_ptr<commands::CommandRegistry> registry = commands::make_app_command_registry(app);
    app.manage(registry);
    platform::linux_impl::WebKitBridgeConfig config;
    config.dispatch = commands::bridge_dispatch(registry->command_handler());
    config.developer_extras = debug;
    config.services.app_version = MURMEL_VERSION;
    config.services.locale = platform::linux_impl::system_locale;
    config.services.show_dialog = platform::dialogs_through(dialog);
    config.services.open_url = platform::urls_through(opener);
    // The history manager is looked up on each call, so one registered after the pages are
    // installed is still found; before that the call fails with "History manager not initialized".
    platform::AppState* state = &app;
    config.services.recordings_folder = [state]() -> util::Result<std::filesystem::path> {
      auto history = state->try_get<history::HistoryManager>();
      if (!history) return util::fail("History manager not initialized");
      return history->recordings_dir();
    };
    // The bridge serves the generated embedded page table on the shared web context and is itself
    // registered in the state.
    auto bridge = platform::linux_impl::install_page_host(platform::linux_impl::shared_web_context(), main_loop,
                                                          events, generated::pages(), std::move(config));
    app.manage(bridge);
    // Every web view created from now on is prepared for the bridge under its label; the callback
    // holds its own pointer to the bridge.
    platform::linux_impl::on_web_view_created([bridge](const std::string& label, WebKitWebView* view) {
      platform::linux_impl::prepare_page_view(*bridge, label, view);
    });
  };
  return layers;
}

}  // namespace murmel::app
