/*
 * Command entry points for the model catalogue, downloads and the selected and loaded model. Each
 * one ignores its AppHandle and works only on the managers or store it is given. Some forward
 * straight to ModelManager or TranscriptionManager and pass their typed result through. The rest
 * call the models::commands layer, whose JSON reply is turned into a Status by status_of or into a
 * typed value by value_of. A failed reply's error is passed on unchanged, and nothing is kept
 * between calls.
 */
#include "commands/model_commands.h"

#include "models/model_commands.h"

namespace murmel::commands {
namespace {

namespace bodies = models::commands;

// The model layer answers JSON; these turn its answers into the typed
// results the descriptions are made from.
util::Status status_of(const bodies::Reply& reply) {
  // A failed reply becomes a failure carrying the same error. A successful reply's body is
  // dropped, so only success or failure reaches the caller.
  if (!reply) return util::fail(reply.error());
  return util::ok();
}

// Same failure path as status_of. On success the reply body is read as T, for example as a bool
// for the has_any_models_* queries.
template <class T>
util::Result<T> value_of(const bodies::Reply& reply) {
  if (!reply) return util::fail(reply.error());
  return reply->get<T>();
}

}  // namespace

util::Result<std::vector<models::ModelInfo>> get_available_models(const AppHandle&,
                                                                  models::ModelManager& model_manager) {
  return model_manager.get_available_models();
}

util::Result<std::optional<models::ModelInfo>> get_model_info(const AppHandle&, models::ModelManager& model_manager,
                                                              std::string model_id) {
  return model_manager.get_model_info(model_id);
}

util::Status download_model(const AppHandle&, models::ModelManager& model_manager, std::string model_id) {
  return status_of(bodies::download_model(model_manager, model_id));
}

util::Status delete_model(const AppHandle&, models::ModelManager& model_manager,
                          transcription::TranscriptionManager& transcription_manager, std::string model_id) {
  return status_of(bodies::delete_model(model_manager, transcription_manager, model_id));
}

util::Status cancel_download(const AppHandle&, models::ModelManager& model_manager, std::string model_id) {
  return status_of(bodies::cancel_download(model_manager, model_id));
}

util::Status set_active_model(const AppHandle&, models::ModelManager& model_manager,
                              transcription::TranscriptionManager& transcription_manager, std::string model_id) {
  return status_of(bodies::set_active_model(model_manager, transcription_manager, model_id));
}

util::Result<std::string> get_current_model(const AppHandle&, platform::Store& store) {
  return value_of<std::string>(bodies::get_current_model(store));
}

util::Result<std::optional<std::string>> get_transcription_model_status(
    const AppHandle&, transcription::TranscriptionManager& transcription_manager) {
  // Asks the transcription manager which model it holds, unlike get_current_model, which reads the
  // selection from the store through the body layer.
  return transcription_manager.get_current_model();
}

util::Result<bool> is_model_loading(const AppHandle&, transcription::TranscriptionManager& transcription_manager) {
  return value_of<bool>(bodies::is_model_loading(transcription_manager));
}

util::Result<bool> has_any_models_available(const AppHandle&, models::ModelManager& model_manager) {
  return value_of<bool>(bodies::has_any_models_available(model_manager));
}

util::Result<bool> has_any_models_or_downloads(const AppHandle&, models::ModelManager& model_manager) {
  return value_of<bool>(bodies::has_any_models_or_downloads(model_manager));
}

}  // namespace murmel::commands
