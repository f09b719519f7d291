/*
 * Picks the audio layers at start-up. A probe for a sound server, limited to one second, decides
 * between the libpulse host and player and the PortAudio ones, and the choice is logged.
 */
#include "platform/linux/audio_backend.h"

#include <chrono>

#include "platform/linux/portaudio_host.h"
#include "platform/linux/portaudio_sound_player.h"
#include "platform/linux/pulse_audio_host.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/pulse_sound_player.h"
#include "util/log.h"

namespace murmel::platform::linux_impl {
namespace {

constexpr std::string_view kLogTarget = "murmel_lib::audio_backend";
constexpr auto kServerProbe = std::chrono::seconds(1);

}  // namespace

AudioBackend make_audio_backend(const std::optional<std::string>& server) {
  // The probe connection is dropped when this if statement ends; the libpulse host and player
  // receive the same server argument.
  if (auto conn = PulseConnection::open(server, kServerProbe)) {
    log::info(kLogTarget, "Audio through the sound server");
    return AudioBackend{std::make_shared<PulseAudioHost>(server), std::make_shared<PulseSoundPlayer>(server), true};
  } else {
    log::info(kLogTarget, "No sound server ({}); audio through ALSA", conn.error());
  }
  // Reached after the failed probe has been logged.
  return AudioBackend{std::make_shared<PortAudioHost>(), std::make_shared<PortAudioSoundPlayer>(), false};
}

}  // namespace murmel::platform::linux_impl
