/*
 * Wraps a hushgate SileroModel as a frame detector. create builds the model and makes no detector
 * if that fails. Each frame then goes through probability, is_voice and push_frame, and each layer
 * passes a failure upward with its text.
 */
#include "audio/silero_vad.h"

#include <fmt/format.h>

#include "hushgate/silero_model.h"

namespace murmel::audio {

SileroVad::SileroVad(std::unique_ptr<hushgate::SileroModel> model, float threshold)
    : model_(std::move(model)), threshold_(threshold) {}

SileroVad::~SileroVad() = default;

util::Result<std::unique_ptr<SileroVad>> SileroVad::create(const std::string& model_path, float threshold) {
  auto model = hushgate::SileroModel::create(model_path);
  if (!model) return util::fail("Failed to create VAD: " + model.error());
  return std::unique_ptr<SileroVad>(new SileroVad(std::move(model.value()), threshold));
}

util::Result<float> SileroVad::probability(std::span<const float> frame) {
  // The size is checked before inference, so the model only sees 480-sample frames; a 512-sample
  // frame fails with "expected 480 samples, got 512".
  if (frame.size() != kFrameSamples) {
    return util::fail(fmt::format("expected {} samples, got {}", kFrameSamples, frame.size()));
  }
  auto p = model_->compute(frame);
  if (!p) return util::fail("Silero VAD error: " + p.error());
  return p.value();
}

util::Result<bool> SileroVad::is_voice(std::span<const float> frame) {
  auto p = probability(frame);
  if (!p) return util::fail(p.error());
  return p.value() > threshold_;  // NaN is not speech
}

util::Result<VadFrame> SileroVad::push_frame(std::span<const float> frame) {
  auto voice = is_voice(frame);
  if (!voice) return util::fail(voice.error());
  // Speech views the caller's own frame rather than a copy, so it is valid only while the caller's
  // buffer is.
  return voice.value() ? VadFrame::Speech(frame) : VadFrame::Noise();
}

}  // namespace murmel::audio
