#pragma once
// Bodies of the model-status commands; the command layer decodes the
// arguments and calls these synchronously.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/store.h"
#include "settings/settings_enums.h"
#include "transcription/transcription_manager.h"

namespace murmel::transcription {

struct ModelLoadStatus {
  bool is_loaded = false;
  std::optional<std::string> current_model;

  // {"is_loaded": ..., "current_model": ... or null}, in this order.
  nlohmann::ordered_json to_json() const;
};

// Stores the setting; the idle watcher and the transcribe operation use the
// new value at their next check.
void set_model_unload_timeout(platform::Store& settings_store, settings::ModelUnloadTimeout timeout);

// Whether the slot holds an engine (false while a transcription has it out)
// and the current model id; two locks, one after the other.
ModelLoadStatus get_model_load_status(TranscriptionManager& manager);

// Unloads, and announces "unloaded" even when nothing was loaded.
void unload_model_manually(TranscriptionManager& manager);

}  // namespace murmel::transcription
