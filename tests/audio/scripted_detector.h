#pragma once
// ScriptedDetector: an inner detector that answers from a script, one answer
// per frame ('v' voice, '.' no voice, 'e' error), and counts its calls.
#include <memory>
#include <string>

#include "audio/voice_activity_detector.h"

namespace murmel::audio::testing {

struct ScriptState {
  std::string script;
  std::size_t next = 0;
  int resets = 0;
  int calls = 0;
};

class ScriptedDetector final : public VoiceActivityDetector {
 public:
  explicit ScriptedDetector(std::shared_ptr<ScriptState> state) : state_(std::move(state)) {}

  util::Result<bool> is_voice(std::span<const float>) override {
    ++state_->calls;
    char c = state_->next < state_->script.size() ? state_->script[state_->next] : '.';
    ++state_->next;
    if (c == 'e') return util::fail("scripted failure");
    return c == 'v';
  }
  util::Result<VadFrame> push_frame(std::span<const float> frame) override {
    auto voice = is_voice(frame);
    if (!voice) return util::fail(voice.error());
    return voice.value() ? VadFrame::Speech(frame) : VadFrame::Noise();
  }
  void reset() override { ++state_->resets; }

 private:
  std::shared_ptr<ScriptState> state_;
};

}  // namespace murmel::audio::testing
