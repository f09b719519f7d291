#pragma once
// What the transcription manager needs of a speech engine: build one from a
// model folder, run it on samples. The production engine is sondrel's
// ParakeetEngine (SondrelEngineLoader); tests use doubles behind the same
// interfaces.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "settings/settings_enums.h"
#include "util/result.h"

namespace murmel::transcription {

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // Samples: mono, 16 kHz, 32-bit float. Returns the raw text of the first
  // result, or the engine error's text ("inference error: ..."). An abnormal
  // failure inside the engine surfaces as an exception, which the manager
  // treats as a broken engine.
  virtual util::Result<std::string> transcribe(std::span<const float> samples) = 0;
};

class EngineLoader {
 public:
  virtual ~EngineLoader() = default;

  // Builds an engine from a model folder; the error is the engine's text.
  virtual util::Result<std::unique_ptr<SpeechEngine>> load(const std::filesystem::path& model_folder) = 0;

  // The process-wide execution-provider choice used by engines built later.
  virtual void set_accelerator(settings::OrtAcceleratorSetting accelerator) = 0;
};

}  // namespace murmel::transcription
