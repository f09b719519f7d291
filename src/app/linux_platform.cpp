#include "app/linux_platform.h"

#include "app/logging.h"
#include "keyhook/x11_input_source.h"
#include "platform/linux/audio_backend.h"
#include "platform/linux/desktop_display.h"
#include "platform/linux/exec_self.h"
#include "platform/linux/gdk_monitors.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_message_box.h"
#include "platform/linux/gtk_windows.h"
#include "platform/linux/no_consent.h"
#include "platform/linux/pulse_system_mute.h"
#include "platform/linux/termination_signals.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/x11_clipboard_owner.h"
#include "platform/linux/x11_global_shortcut.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_paths.h"
#include "platform/linux/xtest_input_simulator.h"
#include "util/log.h"

namespace murmel::app {

PlatformLayers make_early_layers() {
  PlatformLayers layers;
  layers.paths = std::make_unique<platform::linux_impl::XdgPaths>();
  layers.single_instance = std::make_unique<platform::linux_impl::UnixSingleInstance>(platform::kAppIdentifier);
  layers.main_loop = std::make_shared<platform::GlibMainLoop>();
  platform::linux_impl::exit_loop_on_termination(*layers.main_loop);
  return layers;
}

util::Status run_program_again(const std::vector<std::string>& args) {
  return platform::linux_impl::exec_self(args);
}

DesktopLayers make_desktop_layers(const platform::Paths& paths, std::shared_ptr<platform::MainLoop> main_loop) {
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
  layers.hand_over_clipboard = [clipboard = layers.clipboard] {
    platform::linux_impl::hand_clipboard_to_manager(*clipboard);
  };
  layers.consent = std::make_shared<platform::linux_impl::NoConsent>();
  layers.windows = std::make_shared<platform::linux_impl::GtkWindows>(main_loop);
  layers.dialog = std::make_shared<platform::linux_impl::GtkMessageBox>(main_loop);
  layers.opener = std::make_shared<platform::linux_impl::GioOpener>();
  layers.autostart = std::make_shared<platform::linux_impl::XdgAutostart>(
      platform::kAppIdentifier, "Murmel", paths.executable_dir() / "murmel");
  layers.monitors = std::make_shared<platform::linux_impl::GdkMonitors>();
  layers.global_shortcut = platform::make_x11_global_shortcut();
  layers.key_source = tobrin_keys::make_x11_input_source();
  layers.make_input_simulator = [] { return platform::linux_impl::make_xtest_input_simulator(); };
  return layers;
}

}  // namespace murmel::app
