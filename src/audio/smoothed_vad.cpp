#include "audio/smoothed_vad.h"

namespace murmel::audio {

SmoothedVad::SmoothedVad(std::unique_ptr<VoiceActivityDetector> inner, std::size_t prefill_frames,
                         std::size_t hangover_frames, std::size_t onset_frames)
    : inner_(std::move(inner)),
      prefill_frames_(prefill_frames),
      hangover_frames_(hangover_frames),
      onset_frames_(onset_frames) {}

util::Result<VadFrame> SmoothedVad::push_frame(std::span<const float> frame) {
  pre_roll_.push_back(Held{std::vector<float>(frame.begin(), frame.end()), false});
  while (pre_roll_.size() > prefill_frames_ + 1) pre_roll_.pop_front();

  auto voice = inner_->is_voice(frame);
  if (!voice) {
    // The recorder keeps a frame whose detection failed; a later pre-roll
    // must not hand it back a second time.
    pre_roll_.back().handed_back = true;
    return util::fail(voice.error());
  }

  if (in_speech_) {
    if (voice.value()) {
      hangover_counter_ = hangover_frames_;
    } else if (hangover_counter_ > 0) {
      --hangover_counter_;
    } else {
      in_speech_ = false;
      return VadFrame::Noise();
    }
    pre_roll_.back().handed_back = true;
    return VadFrame::Speech(frame);
  }

  if (!voice.value()) {
    onset_counter_ = 0;
    return VadFrame::Noise();
  }
  if (++onset_counter_ < onset_frames_) return VadFrame::Noise();

  in_speech_ = true;
  hangover_counter_ = hangover_frames_;
  onset_counter_ = 0;
  // Only the newest run of frames not yet handed back: when speech resumes
  // soon after a pause, the pre-roll still holds the end of the last run.
  auto first = pre_roll_.end();
  while (first != pre_roll_.begin() && !std::prev(first)->handed_back) --first;
  speech_buffer_.clear();
  for (auto it = first; it != pre_roll_.end(); ++it) {
    speech_buffer_.insert(speech_buffer_.end(), it->samples.begin(), it->samples.end());
    it->handed_back = true;
  }
  return VadFrame::Speech(speech_buffer_);
}

util::Result<bool> SmoothedVad::is_voice(std::span<const float> frame) {
  auto result = push_frame(frame);
  if (!result) return util::fail(result.error());
  return result->is_speech();
}

void SmoothedVad::reset() {
  pre_roll_.clear();
  speech_buffer_.clear();
  hangover_counter_ = 0;
  onset_counter_ = 0;
  in_speech_ = false;
}

}  // namespace murmel::audio
