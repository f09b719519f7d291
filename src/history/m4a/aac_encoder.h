#pragma once
// AacEncoder: the AAC-LC encoder the M4A copy uses, one instance per
// conversion. Frames go in as exactly frame_length 16-bit samples; what comes
// out is raw access units (no ADTS).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::history::m4a {

struct AacEncoderParams {
  std::uint32_t sample_rate = 44100;
  std::uint32_t bitrate = 64000;  // constant bit rate
  std::uint32_t channels = 1;
  // The highest frequency the signal can hold, 0 when it fills the band. A
  // recording resampled up from 16 kHz holds nothing real above 8 kHz, only
  // the images interpolation leaves, and coding those costs time and bits.
  std::uint32_t signal_bandwidth_hz = 0;
};

struct AacEncoderInfo {
  std::size_t max_out_bytes = 0;  // the largest access unit one call can return
  std::uint32_t frame_length = 0;  // samples consumed per call (1024 for AAC-LC)
  std::vector<std::uint8_t> audio_specific_config;  // at most 64 bytes
};

class AacEncoder {
 public:
  virtual ~AacEncoder() = default;
  // Applies the parameters; the error is the encoder's own text.
  virtual util::Status open(const AacEncoderParams& params) = 0;
  virtual util::Result<AacEncoderInfo> info() const = 0;
  // Encodes one frame of exactly frame_length samples. Returns the access
  // units the call produced, in order: none while the encoder fills its delay.
  virtual util::Result<std::vector<std::vector<std::uint8_t>>> encode(std::span<const std::int16_t> frame) = 0;
};

using AacEncoderFactory = std::unique_ptr<AacEncoder> (*)();

// FFmpeg's native "aac" encoder from libavcodec, set to AAC-LC.
std::unique_ptr<AacEncoder> make_ffmpeg_aac_encoder();

}  // namespace murmel::history::m4a
