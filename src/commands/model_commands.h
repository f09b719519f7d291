/*
 * Declares the model commands. Each takes the AppHandle first, then the managers or store it
 * needs, with model ids passed by value. Commands that only succeed or fail return Status, and
 * queries return Result. delete_model and set_active_model are the ones that also take the
 * TranscriptionManager.
 */
#pragma once
// The model commands: the catalogue, downloads, deletion and the selected and
// loaded model. All run as tasks: a download or a model load blocks its
// thread for as long as it takes.
#include <optional>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "models/model_info.h"
#include "models/model_manager.h"
#include "platform/store.h"
#include "transcription/transcription_manager.h"
#include "util/result.h"

namespace murmel::commands {

util::Result<std::vector<models::ModelInfo>> get_available_models(const AppHandle& app,
                                                                  models::ModelManager& model_manager);
util::Result<std::optional<models::ModelInfo>> get_model_info(const AppHandle& app, models::ModelManager& model_manager,
                                                              std::string model_id);
util::Status download_model(const AppHandle& app, models::ModelManager& model_manager, std::string model_id);
util::Status delete_model(const AppHandle& app, models::ModelManager& model_manager,
                          transcription::TranscriptionManager& transcription_manager, std::string model_id);
util::Status cancel_download(const AppHandle& app, models::ModelManager& model_manager, std::string model_id);
util::Status set_active_model(const AppHandle& app, models::ModelManager& model_manager,
                              transcription::TranscriptionManager& transcription_manager, std::string model_id);
util::Result<std::string> get_current_model(const AppHandle& app, platform::Store& store);
// Reports the model the transcription manager holds, with no name when it reports none. It does
// not read the stored choice that get_current_model returns.
util::Result<std::optional<std::string>> get_transcription_model_status(
    const AppHandle& app, transcription::TranscriptionManager& transcription_manager);
// Whether a model load is under way, as the body layer reports it in its JSON reply.
util::Result<bool> is_model_loading(const AppHandle& app, transcription::TranscriptionManager& transcription_manager);
util::Result<bool> has_any_models_available(const AppHandle& app, models::ModelManager& model_manager);
util::Result<bool> has_any_models_or_downloads(const AppHandle& app, models::ModelManager& model_manager);

}  // namespace murmel::commands
