#pragma once
// The eleven model commands of the front end, as plain functions taking their
// decoded arguments (the model id of `modelId`) and the shared managers. Each
// answers the JSON value sent back, or the error text of a rejected call.
// Every one blocks until its work is done; the bridge runs each as a task.
#include <nlohmann/json.hpp>
#include <string>

#include "models/model_manager.h"
#include "models/transcription_service.h"
#include "platform/store.h"
#include "util/result.h"

namespace murmel::models::commands {

using Reply = util::Result<nlohmann::ordered_json>;

Reply get_available_models(const ModelManager& models);                                   // array of ModelInfo
Reply get_model_info(const ModelManager& models, const std::string& model_id);            // ModelInfo or null
Reply download_model(ModelManager& models, const std::string& model_id);                  // null
Reply delete_model(ModelManager& models, TranscriptionService& transcription,
                   const std::string& model_id);                                          // null
Reply cancel_download(ModelManager& models, const std::string& model_id);                 // null
Reply set_active_model(ModelManager& models, TranscriptionService& transcription,
                       const std::string& model_id);                                      // null
Reply get_current_model(platform::Store& settings);                                       // string
Reply get_transcription_model_status(const TranscriptionService& transcription);          // string or null
Reply is_model_loading(const TranscriptionService& transcription);                        // boolean
Reply has_any_models_available(const ModelManager& models);                               // boolean
Reply has_any_models_or_downloads(const ModelManager& models);                            // boolean

}  // namespace murmel::models::commands
