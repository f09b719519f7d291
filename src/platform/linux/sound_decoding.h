#pragma once
// The feedback players' shared steps: decoding a WAV file (libsndfile) and
// turning it into what an output stream wants (rate conversion with libsoxr,
// channel mapping, gain, clipping). No libsndfile or libsoxr type leaves here.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "util/result.h"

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

}  // namespace murmel::platform::linux_impl
