#pragma once
// The production engine: sondrel's ParakeetEngine behind the manager's
// SpeechEngine and EngineLoader interfaces.
#include "transcription/speech_engine.h"

namespace murmel::transcription {

class SondrelEngineLoader final : public EngineLoader {
 public:
  util::Result<std::unique_ptr<SpeechEngine>> load(const std::filesystem::path& model_folder) override;
  // Sets sondrel's process-wide accelerator; both enumerations list the same
  // five values in the same order.
  void set_accelerator(settings::OrtAcceleratorSetting accelerator) override;
};

}  // namespace murmel::transcription
