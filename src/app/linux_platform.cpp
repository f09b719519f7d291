#include "app/linux_platform.h"

#include "app/logging.h"
#include "platform/linux/audio_backend.h"
#include "platform/linux/desktop_display.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_system_clipboard.h"
#include "platform/linux/no_consent.h"
#include "platform/linux/pulse_system_mute.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/termination_signals.h"
#include "platform/linux/xdg_paths.h"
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

DesktopLayers make_desktop_layers() {
  if (!platform::linux_impl::open_desktop_display())
    log::warn(kLibTarget, "No desktop display could be opened; the clipboard is unavailable");
  DesktopLayers layers;
  auto audio = platform::linux_impl::make_audio_backend();
  layers.audio_host = std::move(audio.host);
  layers.sound_player = std::move(audio.player);
  layers.mute = std::make_shared<platform::linux_impl::PulseSystemMute>();
  layers.clipboard = std::make_shared<platform::linux_impl::GtkSystemClipboard>();
  layers.consent = std::make_shared<platform::linux_impl::NoConsent>();
  return layers;
}

}  // namespace murmel::app
