/*
 * Implements the model-status commands as thin calls into TranscriptionManager and the settings
 * store. The status query reads the loaded flag and the model id in two separate calls.
 */
#include "transcription/model_status_commands.h"

#include "settings/settings_store.h"

namespace murmel::transcription {

nlohmann::ordered_json ModelLoadStatus::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["is_loaded"] = is_loaded;
  // An absent model id is written as JSON null, so the key is always present.
  j["current_model"] = current_model ? nlohmann::ordered_json(*current_model) : nlohmann::ordered_json(nullptr);
  return j;
}

void set_model_unload_timeout(platform::Store& settings_store, settings::ModelUnloadTimeout timeout) {
  settings::update_settings(settings_store, [timeout](settings::AppSettings& s) { s.model_unload_timeout = timeout; });
}

ModelLoadStatus get_model_load_status(TranscriptionManager& manager) {
  ModelLoadStatus status;
  status.is_loaded = manager.is_loaded();
  status.current_model = manager.get_current_model();
  return status;
}

void unload_model_manually(TranscriptionManager& manager) { manager.unload_model(); }

}  // namespace murmel::transcription
