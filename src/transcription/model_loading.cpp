// Loading a model into the engine slot, in the foreground (load_model) or on
// the background load thread (initiate_model_load).
#include <exception>
#include <filesystem>
#include <system_error>

#include "transcription/log_target.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"
#include "util/scope_guard.h"

namespace murmel::transcription {
namespace {

// Reports false instead of throwing when the filesystem query fails, for example on a permission
// error, so a failed check reads as a missing model.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The model on disk, checked against a fresh catalogue entry.
util::Result<std::filesystem::path> find_model_path(const ModelCatalog& catalog, const std::string& model_id) {
  // Reads the catalogue entry again rather than reusing the caller's copy, so the download flags
  // are checked as they stand at this moment.
  const auto entry = catalog.get_model_info(model_id);
  if (!entry) return util::fail("Model not found: " + model_id);
  if (!entry->is_downloaded) return util::fail("Model not available: " + model_id);
  if (entry->is_downloading) return util::fail("Model is currently downloading: " + model_id);
  const auto dir = catalog.models_dir();
  auto model_path = dir / entry->filename;
  // A leftover "<filename>.partial" beside the model means the download is unfinished, so the
  // model counts as missing even when its main path exists; with models folder /m and filename x,
  // both /m/x and /m/x.partial are checked.
  const auto partial_path = dir / (entry->filename + ".partial");
  if (entry->is_directory) {
    if (!is_folder(model_path) || path_exists(partial_path))
      return util::fail("Complete model directory not found: " + model_id);
  } else if (!path_exists(model_path) || path_exists(partial_path)) {
    return util::fail("Complete model file not found: " + model_id);
  }
  return model_path;
}

}  // namespace

// Turns any std::exception that escapes the load into a failed Status, so the load thread's caller
// always gets an error value instead of an exception.
util::Status TranscriptionManager::load_model(const std::string& model_id) {
  try {
    return load_model_unguarded(model_id);
  } catch (const std::exception& e) {
    return util::fail(e.what());
  }
}

util::Status TranscriptionManager::load_model_unguarded(const std::string& model_id) {
  const auto start = clock_->now();
  log::debug(kLogTarget, "Starting to load model: {}", model_id);
  (void)emit_model_state(models::ModelStateEvent{"loading_started", model_id, std::nullopt, std::nullopt});

  const auto entry = catalog_->get_model_info(model_id);
  if (!entry) return util::fail("Model not found: " + model_id);
  if (!entry->is_downloaded) {
    (void)emit_model_state(models::ModelStateEvent{"loading_failed", model_id, entry->name, "Model not downloaded"});
    return util::fail("Model not downloaded");
  }

  auto model_path = find_model_path(*catalog_, model_id);
  if (!model_path) return util::fail(model_path.error());

  // Starts as a failure so the Result needs no default state; the loader's result, or the text of
  // an exception it throws, replaces it.
  util::Result<std::unique_ptr<SpeechEngine>> engine = util::fail("no engine");
  try {
    engine = loader_->load(*model_path);
  } catch (const std::exception& e) {
    engine = util::fail(e.what());
  } catch (...) {
    engine = util::fail("unknown error");
  }
  // A successful load that hands back a null pointer becomes a failure, so this path never puts an
  // empty engine into the slot.
  if (engine.ok() && !engine.value()) engine = util::fail("no engine was built");
  if (!engine) {
    std::string message = "Failed to load parakeet model " + model_id + ": " + engine.error();
    (void)emit_model_state(models::ModelStateEvent{"loading_failed", model_id, entry->name, message});
    return util::fail(std::move(message));
  }

  std::unique_ptr<SpeechEngine> previous;
  {
    auto slot = lock_engine();
    // The swap and the generation bump happen under one slot lock, so a transcription that took
    // the old engine out finds a different generation and drops its engine instead of putting it
    // back.
    previous = std::exchange(slot->engine, std::move(engine.value()));
    ++slot->generation;
  }
  // The old engine is destroyed only after the slot lock is released, so its teardown does not
  // block status queries or transcriptions.
  previous.reset();
  {
    std::lock_guard lock(current_model_mutex_);
    current_model_id_ = model_id;
  }
  touch();
  (void)emit_model_state(models::ModelStateEvent{"loading_completed", model_id, entry->name, std::nullopt});
  log::debug(kLogTarget, "Successfully loaded transcription model: {} (took {}ms)", model_id, elapsed_ms(start));
  return {};
}

util::Status TranscriptionManager::initiate_model_load() {
  // Holding the loading mutex across the checks and the thread start lets only one caller start a
  // load; if a load is running or an engine is already in the slot, the call succeeds without
  // doing anything.
  std::lock_guard lock(loading_->mutex);
  if (loading_->is_loading) return {};
  // Takes the slot lock while holding the loading mutex, which is the same lock order transcribe
  // uses.
  if (lock_engine().has_engine()) return {};
  loading_->is_loading = true;
  try {
    // The previous load thread has cleared the flag, so this join is short.
    load_thread_ = std::jthread([this] { load_thread_body(); });
  } catch (const std::system_error& e) {
    // No thread will clear the flag: waiting transcriptions would wait for
    // ever and every selection would be refused.
    loading_->is_loading = false;
    // Wakes transcriptions that wait in transcribe for the flag to clear; they then find no engine
    // and fail.
    loading_->loading_condvar.notify_all();
    std::string message = std::string("Failed to start the model load thread: ") + e.what();
    log::error(kLogTarget, "{}", message);
    return util::fail(std::move(message));
  }
  return {};
}

void TranscriptionManager::load_thread_body() {
  // Whatever happens below, the flag is cleared and every waiter woken.
  util::ScopeGuard clear_flag([this] {
    std::lock_guard lock(loading_->mutex);
    loading_->is_loading = false;
    loading_->loading_condvar.notify_all();
  });
  try {
    // The model id is read from the settings when the thread runs, not when the load was started.
    const std::string model_id = read_settings().selected_model;
    if (auto status = load_model(model_id); !status)
      log::error(kLogTarget, "Failed to load model: {}", status.error());
  } catch (const std::exception& e) {
    log::error(kLogTarget, "Failed to load model: {}", e.what());
  } catch (...) {
    log::error(kLogTarget, "Failed to load model: unknown error");
  }
}

}  // namespace murmel::transcription
