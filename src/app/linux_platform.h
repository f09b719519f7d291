#pragma once
// The Linux implementations of the platform layers: the only place that
// picks them.
#include <memory>

#include "platform/audio_host.h"
#include "platform/clipboard.h"
#include "platform/consent.h"
#include "platform/main_loop.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/sound_player.h"
#include "platform/system_mute.h"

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

struct DesktopLayers {
  std::shared_ptr<platform::AudioHost> audio_host;
  std::shared_ptr<platform::SoundPlayer> sound_player;
  std::shared_ptr<platform::SystemMute> mute;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Consent> consent;
};

// The desktop: GTK on the current display (a warning when there is none),
// and the device layers.
DesktopLayers make_desktop_layers();

}  // namespace murmel::app
