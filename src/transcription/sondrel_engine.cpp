/*
 * Wraps sondrel's ParakeetEngine as a SpeechEngine and builds it through SondrelEngineLoader,
 * turning sondrel errors into their text. The loader also maps the app's accelerator setting onto
 * sondrel's process-wide accelerator, which only engines loaded afterwards pick up.
 */
#include "transcription/sondrel_engine.h"

#include <array>
#include <cstdint>

#include "engine/parakeet_engine.h"

namespace murmel::transcription {
namespace {

class SondrelEngine final : public SpeechEngine {
 public:
  explicit SondrelEngine(sondrel::ParakeetEngine engine) : engine_(std::move(engine)) {}

  util::Result<std::string> transcribe(std::span<const float> samples) override {
    // "waveforms" [1, N] and "waveforms_lens" [N]; the engine copies the
    // samples once into its input tensor.
    const std::array<std::int64_t, 1> lengths{static_cast<std::int64_t>(samples.size())};
    // A single-element lengths array declares one utterance that spans all the samples; 32000
    // samples gives lengths {32000}.
    auto results = engine_.transcribe_samples(samples, lengths);
    if (!results) return util::fail(results.error().to_string());
    if (results->empty()) return util::fail(sondrel::EngineError::inference("No transcription result returned").to_string());
    // Only the first result is used, and its text is moved out instead of copied.
    return std::move(results->front().text);
  }

 private:
  sondrel::ParakeetEngine engine_;
};

}  // namespace

util::Result<std::unique_ptr<SpeechEngine>> SondrelEngineLoader::load(const std::filesystem::path& model_folder) {
  auto engine = sondrel::ParakeetEngine::load(model_folder);
  if (!engine) return util::fail(engine.error().to_string());
  return std::unique_ptr<SpeechEngine>(std::make_unique<SondrelEngine>(std::move(engine).value()));
}

void SondrelEngineLoader::set_accelerator(settings::OrtAcceleratorSetting accelerator) {
  using settings::OrtAcceleratorSetting;
  // Starts at Auto, so a setting value outside the listed cases leaves Auto in place.
  sondrel::OrtAccelerator value = sondrel::OrtAccelerator::Auto;
  switch (accelerator) {
    case OrtAcceleratorSetting::Auto: value = sondrel::OrtAccelerator::Auto; break;
    case OrtAcceleratorSetting::Cpu: value = sondrel::OrtAccelerator::Cpu; break;
    case OrtAcceleratorSetting::Cuda: value = sondrel::OrtAccelerator::Cuda; break;
    case OrtAcceleratorSetting::DirectMl: value = sondrel::OrtAccelerator::DirectMl; break;
    case OrtAcceleratorSetting::Rocm: value = sondrel::OrtAccelerator::Rocm; break;
  }
  sondrel::set_ort_accelerator(value);
}

}  // namespace murmel::transcription
