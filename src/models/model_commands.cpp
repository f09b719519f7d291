/*
 * Adapts the model commands to the managers. Each function calls ModelManager,
 * TranscriptionService or the settings store and turns the outcome into a Reply. Actions with no
 * result answer JSON null on success or the error text on failure. Queries answer a model entry, a
 * list, a string or a boolean.
 */
#include "models/model_commands.h"

#include <algorithm>

#include "models/model_selection.h"
#include "settings/settings_store.h"

namespace murmel::models::commands {

namespace {

// A failed Status becomes a failed Reply with the same text; success becomes JSON null.
Reply null_or_error(const util::Status& status) {
  if (!status) return util::fail(status.error());
  return nlohmann::ordered_json(nullptr);
}

bool any_downloaded(const ModelManager& models) {
  auto list = models.get_available_models();
  return std::any_of(list.begin(), list.end(), [](const ModelInfo& m) { return m.is_downloaded; });
}

}  // namespace

Reply get_available_models(const ModelManager& models) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& entry : models.get_available_models()) out.push_back(to_json(entry));
  return out;
}

Reply get_model_info(const ModelManager& models, const std::string& model_id) {
  auto entry = models.get_model_info(model_id);
  // An unknown id answers null, not an error.
  if (!entry) return nlohmann::ordered_json(nullptr);
  return to_json(*entry);
}

Reply download_model(ModelManager& models, const std::string& model_id) {
  return null_or_error(models.download_model(model_id));
}

Reply delete_model(ModelManager& models, TranscriptionService& transcription, const std::string& model_id) {
  // Called first, with no result checked, so delete_model runs whatever it did.
  release_selection_for_deletion(models, transcription, model_id);
  return null_or_error(models.delete_model(model_id));
}

Reply cancel_download(ModelManager& models, const std::string& model_id) {
  // Always answers null, whether or not a download was running.
  models.cancel_download(model_id);
  return nlohmann::ordered_json(nullptr);
}

Reply set_active_model(ModelManager& models, TranscriptionService& transcription, const std::string& model_id) {
  return null_or_error(apply_model_selection(models, transcription, model_id));
}

Reply get_current_model(platform::Store& settings) {
  // Reads the selection saved in settings, which may differ from the model the engine holds at
  // that moment.
  return nlohmann::ordered_json(settings::get_settings(settings).selected_model);
}

Reply get_transcription_model_status(const TranscriptionService& transcription) {
  auto current = transcription.get_current_model();
  if (!current) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(*current);
}

Reply is_model_loading(const TranscriptionService& transcription) {
  // Answers "no model in the engine", not the loading flag: the front end
  // waits on this until a model is there.
  return nlohmann::ordered_json(!transcription.get_current_model().has_value());
}

Reply has_any_models_available(const ModelManager& models) { return nlohmann::ordered_json(any_downloaded(models)); }

Reply has_any_models_or_downloads(const ModelManager& models) {
  // Answers the same as has_any_models_available: only downloaded entries count; a running
  // download does not.
  return nlohmann::ordered_json(any_downloaded(models));
}

}  // namespace murmel::models::commands
