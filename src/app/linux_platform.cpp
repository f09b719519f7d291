#include "app/linux_platform.h"

#include "app/logging.h"
#include "platform/linux/desktop_display.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_system_clipboard.h"
#include "platform/linux/no_consent.h"
#include "platform/linux/portaudio_host.h"
#include "platform/linux/portaudio_sound_player.h"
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
  // PortAudio until the audio backend choice (libpulse when a server answers) lands.
  layers.audio_host = std::make_shared<platform::linux_impl::PortAudioHost>();
  layers.sound_player = std::make_shared<platform::linux_impl::PortAudioSoundPlayer>();
  layers.mute = std::make_shared<platform::linux_impl::PulseSystemMute>();
  layers.clipboard = std::make_shared<platform::linux_impl::GtkSystemClipboard>();
  layers.consent = std::make_shared<platform::linux_impl::NoConsent>();
  return layers;
}

}  // namespace murmel::app
