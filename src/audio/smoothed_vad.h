#pragma once
// SmoothedVad: turns single-frame decisions of an inner detector into whole
// utterances: an onset of `onset_frames` voice frames, a hangover of
// `hangover_frames` after the last voice frame, and a pre-roll of up to
// `prefill_frames` frames before the onset.
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "audio/voice_activity_detector.h"

namespace murmel::audio {

class SmoothedVad final : public VoiceActivityDetector {
 public:
  SmoothedVad(std::unique_ptr<VoiceActivityDetector> inner, std::size_t prefill_frames, std::size_t hangover_frames,
              std::size_t onset_frames);

  util::Result<VadFrame> push_frame(std::span<const float> frame) override;
  util::Result<bool> is_voice(std::span<const float> frame) override;
  void reset() override;

 private:
  struct Held {
    std::vector<float> samples;
    bool handed_back = false;  // already returned as speech (or kept by the caller)
  };

  std::unique_ptr<VoiceActivityDetector> inner_;
  std::size_t prefill_frames_;
  std::size_t hangover_frames_;
  std::size_t onset_frames_;

  std::deque<Held> pre_roll_;  // oldest first, at most prefill_frames + 1
  std::vector<float> speech_buffer_;
  std::size_t hangover_counter_ = 0;
  std::size_t onset_counter_ = 0;
  bool in_speech_ = false;
};

}  // namespace murmel::audio
