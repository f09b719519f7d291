#pragma once
// TranscriptionService: what the model catalogue and its commands use of the
// transcription manager (the holder of the loaded speech engine). The real
// manager lives in src/transcription/ and implements this interface; the model
// code only ever sees it through here.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "models/model_state_event.h"
#include "util/result.h"

namespace murmel::models {

// The loading flag: true while a model load runs. Shared between the
// transcription manager's background load and the model selection, which
// both take it; a transcription waits on `loading_condvar` while it is true.
// Whoever clears the flag notifies all waiters.
struct LoadingFlag {
  std::mutex mutex;
  bool is_loading = false;  // guarded by mutex
  std::condition_variable loading_condvar;
};

class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;

  // Loads the catalogue entry `model_id` into the engine on the calling thread
  // and returns when the load has finished. Emits "loading_started" first, and
  // "loading_completed" or (for the failures that call for it) "loading_failed".
  // Errors: "Model not found: {}", "Model not downloaded", "Model is currently
  // downloading: {}", "Complete model directory not found: {}", "Complete model
  // file not found: {}", "Failed to load parakeet model {}: {}".
  // Does not touch the loading flag.
  virtual util::Status load_model(const std::string& model_id) = 0;

  // Drops the loaded engine (if any), clears the current model id and emits
  // "unloaded". Cannot fail.
  virtual void unload_model() = 0;

  // A copy of the id of the loaded model; none when nothing is loaded.
  virtual std::optional<std::string> get_current_model() const = 0;

  // Emits "model-state-changed" with the event to every window; returns the
  // emission's result (callers ignore a failure).
  virtual util::Status emit_model_state(const ModelStateEvent& event) = 0;

  // The shared loading flag with its condition variable; never null, the same
  // object for the manager's whole life.
  virtual std::shared_ptr<LoadingFlag> loading_flag() const = 0;
};

}  // namespace murmel::models
