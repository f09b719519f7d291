/*
 * Stands in for the transcription engine. load_model checks the catalogue and the model's files as
 * a real load would, and sends the same model-state events. Tests steer it through shared state
 * under one mutex: fail_next_load arms a one-shot error, hold_loads parks load_model until
 * released, and wait_for_loads_started blocks on the same condition variable until enough loads
 * have begun. loads and unloads report what was called.
 */
#include "models/fake/fake_transcription_service.h"

#include <filesystem>

namespace murmel::models::fake {

FakeTranscriptionService::FakeTranscriptionService(const ModelManager& models, platform::Events& events)
    : models_(models), events_(events) {}

// The id is recorded and waiters are woken before any check, so a failed or held load still counts
// as started. The armed error is taken under the lock, so it hits exactly one load, even if that
// load then fails for another reason.
util::Status FakeTranscriptionService::load_model(const std::string& model_id) {
  std::optional<std::string> engine_error;
  {
    std::unique_lock lock(mutex_);
    loads_.push_back(model_id);
    changed_.notify_all();
    // Blocks here while hold_ is set; hold_loads(false) notifies and lets every parked load go on.
    changed_.wait(lock, [&] { return !hold_; });
    engine_error = std::exchange(fail_next_, std::nullopt);
  }
  (void)emit_model_state({"loading_started", model_id, std::nullopt, std::nullopt});
  auto entry = models_.get_model_info(model_id);
  // An unknown id fails with no loading_failed event, while a model that is not downloaded gets
  // one.
  if (!entry) return util::fail("Model not found: " + model_id);
  if (!entry->is_downloaded) {
    (void)emit_model_state({"loading_failed", model_id, entry->name, "Model not downloaded"});
    return util::fail("Model not downloaded");
  }
  if (entry->is_downloading) return util::fail("Model is currently downloading: " + model_id);
  std::filesystem::path path = models_.models_dir() / entry->filename;
  std::error_code ec;
  // With ec passed, a file-system error makes is_directory and exists answer false, so it counts
  // as a missing model.
  if (entry->is_directory && !std::filesystem::is_directory(path, ec)) {
    return util::fail("Complete model directory not found: " + path.string());
  }
  if (!entry->is_directory && !std::filesystem::exists(path, ec)) {
    return util::fail("Complete model file not found: " + path.string());
  }
  if (engine_error) {
    std::string text = "Failed to load parakeet model " + model_id + ": " + *engine_error;
    (void)emit_model_state({"loading_failed", model_id, entry->name, text});
    return util::fail(text);
  }
  {
    std::lock_guard lock(mutex_);
    // current_ changes only on success; a failed load leaves the previous model in place.
    current_ = model_id;
  }
  (void)emit_model_state({"loading_completed", model_id, entry->name, std::nullopt});
  return util::ok();
}

void FakeTranscriptionService::unload_model() {
  {
    std::lock_guard lock(mutex_);
    current_.reset();
    ++unloads_;
  }
  (void)emit_model_state({"unloaded", std::nullopt, std::nullopt, std::nullopt});
}

std::optional<std::string> FakeTranscriptionService::get_current_model() const {
  std::lock_guard lock(mutex_);
  return current_;
}

util::Status FakeTranscriptionService::emit_model_state(const ModelStateEvent& event) {
  return events_.emit(kModelStateChanged, event.to_json());
}

void FakeTranscriptionService::fail_next_load(std::string engine_error) {
  std::lock_guard lock(mutex_);
  fail_next_ = std::move(engine_error);
}

void FakeTranscriptionService::hold_loads(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
  changed_.notify_all();
}

// Counts every load ever started, not the ones running: with n = 2, it returns true once two calls
// have entered load_model, even if the first has finished. It returns false on timeout.
bool FakeTranscriptionService::wait_for_loads_started(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(loads_.size()) >= n; });
}

std::vector<std::string> FakeTranscriptionService::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

int FakeTranscriptionService::unloads() const {
  std::lock_guard lock(mutex_);
  return unloads_;
}

}  // namespace murmel::models::fake
