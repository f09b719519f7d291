#pragma once
// The one place that picks the Linux audio layers: libpulse when a PulseAudio
// or PipeWire server answers (its devices by description, read anew each
// time); PortAudio over ALSA otherwise, where a sound server's devices would
// show only as "pulse" and "default".
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_host.h"
#include "platform/sound_player.h"

namespace murmel::platform::linux_impl {

struct AudioBackend {
  std::shared_ptr<AudioHost> host;
  std::shared_ptr<SoundPlayer> player;
  bool sound_server = false;  // true: the libpulse layers
};

// server: a server address; none for libpulse's own choice.
AudioBackend make_audio_backend(const std::optional<std::string>& server = std::nullopt);

}  // namespace murmel::platform::linux_impl
