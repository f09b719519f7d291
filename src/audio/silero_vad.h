#pragma once
// SileroVad: one frame, one model inference, one threshold decision.
#include <memory>
#include <span>
#include <string>

#include "audio/voice_activity_detector.h"
#include "util/result.h"

namespace hushgate {
class SileroModel;
}

namespace murmel::audio {

class SileroVad final : public VoiceActivityDetector {
 public:
  static constexpr std::size_t kFrameSamples = 480;

  // Fails with "Failed to create VAD: {}".
  static util::Result<std::unique_ptr<SileroVad>> create(const std::string& model_path, float threshold);
  ~SileroVad() override;

  // Speech when the model's probability is strictly above the threshold.
  util::Result<VadFrame> push_frame(std::span<const float> frame) override;
  util::Result<bool> is_voice(std::span<const float> frame) override;
  // The model's recurrent state is left to run on between recordings.
  void reset() override {}

 private:
  SileroVad(std::unique_ptr<hushgate::SileroModel> model, float threshold);
  util::Result<float> probability(std::span<const float> frame);

  std::unique_ptr<hushgate::SileroModel> model_;
  float threshold_;
};

}  // namespace murmel::audio
