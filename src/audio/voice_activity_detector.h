#pragma once
// VoiceActivityDetector: decides frame by frame (480 samples, 16 kHz) what
// audio enters a recording. Not safe for concurrent use.
#include <span>

#include "util/result.h"

namespace murmel::audio {

// The answer for one frame. `speech` views either the caller's frame or the
// detector's own buffer; the latter stays valid until the next call on the
// same detector.
struct VadFrame {
  enum class Kind { Speech, Noise };
  Kind kind = Kind::Noise;
  std::span<const float> speech;

  static VadFrame Speech(std::span<const float> samples) { return {Kind::Speech, samples}; }
  static VadFrame Noise() { return {Kind::Noise, {}}; }
  bool is_speech() const { return kind == Kind::Speech; }
};

class VoiceActivityDetector {
 public:
  virtual ~VoiceActivityDetector() = default;
  virtual util::Result<VadFrame> push_frame(std::span<const float> frame) = 0;
  // Whether push_frame on the same frame would give Speech.
  virtual util::Result<bool> is_voice(std::span<const float> frame) = 0;
  virtual void reset() = 0;
};

}  // namespace murmel::audio
