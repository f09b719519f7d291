#pragma once
// SoundPlayer over libsndfile (WAV decoding), libsoxr (rate conversion) and
// PortAudio (output, blocking writes). The decoding and conversion steps are
// exposed for tests; no PortAudio or libsndfile type leaves this folder.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/sound_player.h"

namespace murmel::platform::linux_impl {

// A decoded sound: interleaved float samples.
struct DecodedSound {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;
  std::vector<float> samples;  // frames × channels

  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a WAV file (8-, 16-, 24-, 32-bit PCM, 32- and 64-bit float).
util::Result<DecodedSound> decode_wav(const std::filesystem::path& file);

// The sound as a stream of `rate` Hz and `channels` channels wants it, with
// the gain applied (a non-finite gain counts as 1.0) and clipped to [-1, 1].
// Mono goes to every channel; a mono stream gets the mean of the channels;
// otherwise stream channel c takes file channel c modulo the file's count.
util::Result<std::vector<float>> convert_for_output(const DecodedSound& sound, std::uint32_t rate,
                                                    std::uint16_t channels, float volume);

class PortAudioSoundPlayer final : public SoundPlayer {
 public:
  PortAudioSoundPlayer();
  ~PortAudioSoundPlayer() override;
  PortAudioSoundPlayer(const PortAudioSoundPlayer&) = delete;
  PortAudioSoundPlayer& operator=(const PortAudioSoundPlayer&) = delete;

  bool available() const override;
  // `index` is PortAudio's device number.
  util::Result<std::vector<OutputDevice>> output_devices() override;
  util::Status play(const std::filesystem::path& file, std::optional<std::size_t> device, float volume) override;

 private:
  bool initialised_ = false;
  std::string init_error_;
  // PortAudio's device queries and stream opening are not thread-safe.
  std::mutex mutex_;
};

}  // namespace murmel::platform::linux_impl
