#pragma once
// Making a catalogue entry the selected model, and the selection step that
// runs before a model is deleted.
#include <memory>
#include <string>

#include "models/model_manager.h"
#include "models/transcription_service.h"
#include "util/result.h"

namespace murmel::models {

inline constexpr const char* kModelCommandsLogTarget = "murmel_lib::commands::models";

// Holds the loading flag; clears it and wakes every waiter when dropped.
class LoadingGuard {
 public:
  // None when a load already holds the flag.
  static std::unique_ptr<LoadingGuard> try_take(std::shared_ptr<LoadingFlag> flag);
  ~LoadingGuard();
  LoadingGuard(const LoadingGuard&) = delete;
  LoadingGuard& operator=(const LoadingGuard&) = delete;

 private:
  explicit LoadingGuard(std::shared_ptr<LoadingFlag> flag) : flag_(std::move(flag)) {}
  std::shared_ptr<LoadingFlag> flag_;
};

// Stores `model_id` as the selected model (resetting an unsupported dictation
// language to "auto") and loads it, or only announces it when models unload
// immediately after use. Blocks the caller for the whole load. On a failed
// load the previous selection is stored again.
util::Status apply_model_selection(ModelManager& models, TranscriptionService& transcription,
                                   const std::string& model_id);

// Before a deletion: when `model_id` is the selected model, unloads the
// engine and clears the selection.
void release_selection_for_deletion(ModelManager& models, TranscriptionService& transcription,
                                    const std::string& model_id);

}  // namespace murmel::models
