/*
 * Implements the engine's lifetime around an idle watcher thread. Every kIdleCheckInterval the
 * watcher reads the unload-timeout setting and unloads the engine once no hold is out and the last
 * activity is older than the limit. Holds from hold_model raise a count in the shared Activity,
 * and dropping them lowers it and stamps the activity time. The destructor stops the watcher
 * before it waits for a background load.
 */
#include "transcription/transcription_manager.h"

#include <exception>

#include "settings/settings_store.h"
#include "transcription/log_target.h"
#include "util/log.h"

namespace murmel::transcription {

// Never gives nullopt, which turns timed unloading off. Immediately gives zero, so any idle time
// above 0 ms unloads at the next check.
std::optional<std::chrono::seconds> idle_limit(settings::ModelUnloadTimeout timeout) {
  using settings::ModelUnloadTimeout;
  switch (timeout) {
    case ModelUnloadTimeout::Never: return std::nullopt;
    case ModelUnloadTimeout::Immediately: return std::chrono::seconds(0);
    case ModelUnloadTimeout::Min2: return std::chrono::seconds(120);
    case ModelUnloadTimeout::Min5: return std::chrono::seconds(300);
    case ModelUnloadTimeout::Min10: return std::chrono::seconds(600);
    case ModelUnloadTimeout::Min15: return std::chrono::seconds(900);
    case ModelUnloadTimeout::Hour1: return std::chrono::seconds(3600);
    case ModelUnloadTimeout::Sec5: return std::chrono::seconds(5);
  }
  return std::nullopt;
}

TranscriptionManager::TranscriptionManager(TranscriptionManagerDeps deps)
    : store_(std::move(deps.settings_store)),
      events_(std::move(deps.events)),
      catalog_(std::move(deps.catalog)),
      loader_(std::move(deps.engine_loader)),
      clock_(std::move(deps.clock)),
      spell_checkers_(std::move(deps.spell_checkers)) {
  // Without this, last stays 0 (the Unix epoch) and the model would look idle far past any limit
  // at the first check.
  touch();
  // The thread captures a raw this, so the destructor must stop and join it before any member goes
  // away.
  watcher_thread_ = std::jthread([this](std::stop_token stop) { idle_watcher_loop(stop); });
}

TranscriptionManager::~TranscriptionManager() {
  watcher_thread_.request_stop();
  try {
    watcher_thread_.join();
    log::debug(kLogTarget, "Idle watcher thread joined successfully");
  } catch (const std::exception& e) {
    log::warn(kLogTarget, "Failed to join idle watcher thread: {}", e.what());
    if (watcher_thread_.joinable()) watcher_thread_.detach();  // its destructor would end the process
  }
  // The thread is moved out under loading_->mutex, which guards load_thread_. It is joined after
  // the lock is released, so the wait does not hold that mutex.
  std::jthread load;
  {
    std::lock_guard lock(loading_->mutex);
    load = std::move(load_thread_);
  }
  if (load.joinable()) load.join();
}

settings::AppSettings TranscriptionManager::read_settings() const { return settings::get_settings(*store_); }

std::int64_t TranscriptionManager::elapsed_ms(util::Clock::time_point since) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - since).count();
}

EngineLock TranscriptionManager::lock_engine() { return EngineLock(engine_); }

bool TranscriptionManager::is_loaded() { return lock_engine().has_engine(); }

std::optional<std::string> TranscriptionManager::get_current_model() const {
  std::lock_guard lock(current_model_mutex_);
  return current_model_id_;
}

util::Status TranscriptionManager::emit_model_state(const models::ModelStateEvent& event) {
  try {
    return events_->emit(models::kModelStateChanged, event.to_json());
  } catch (const std::exception& e) {
    // A listener that throws must not take the state change down with it.
    return util::fail(e.what());
  }
}

void TranscriptionManager::unload_model() {
  const auto start = clock_->now();
  log::debug(kLogTarget, "Starting to unload model");
  std::unique_ptr<SpeechEngine> dropped;
  {
    auto slot = lock_engine();
    dropped = std::move(slot->engine);
    ++slot->generation;
  }
  dropped.reset();  // releases the sessions outside the lock
  {
    std::lock_guard lock(current_model_mutex_);
    current_model_id_.reset();
  }
  (void)emit_model_state(models::ModelStateEvent{"unloaded", std::nullopt, std::nullopt, std::nullopt});
  log::debug(kLogTarget, "Model unloaded manually (took {}ms)", elapsed_ms(start));
}

void TranscriptionManager::maybe_unload_immediately(const std::string& reason) {
  if (read_settings().model_unload_timeout != settings::ModelUnloadTimeout::Immediately) return;
  if (!is_loaded()) return;
  log::info(kLogTarget, "Immediately unloading model after {}", reason);
  unload_model();
}

void TranscriptionManager::apply_accelerator_setting() {
  const auto accelerator = read_settings().ort_accelerator;
  loader_->set_accelerator(accelerator);
  log::info(kLogTarget, "ORT accelerator set to: {}", settings::stored_text(accelerator));
}

ModelHold TranscriptionManager::hold_model() {
  {
    std::lock_guard lock(activity_->holds_mutex);
    ++activity_->holds;
  }
  // The callback captures shared_ptrs to the activity and clock rather than this, so a hold that
  // outlives the manager still has valid objects.
  return ModelHold([activity = activity_, clock = clock_] {
    std::lock_guard lock(activity->holds_mutex);
    --activity->holds;
    // Stamping on drop makes the idle limit run from the end of a dictation, not from its start.
    activity->last.store(static_cast<std::uint64_t>(clock->unix_millis()));
  });
}

void TranscriptionManager::idle_watcher_loop(std::stop_token stop) {
  log::debug(kLogTarget, "Idle watcher thread started");
  while (!stop.stop_requested()) {
    // This returns early on a stop request, so the destructor's request_stop ends the wait without
    // a full interval.
    clock_->sleep_for(kIdleCheckInterval, stop);
    if (stop.stop_requested()) break;
    try {
      unload_if_idle();
    } catch (const std::exception& e) {
      log::error(kLogTarget, "Idle check failed: {}", e.what());
    }
    // The count rises even when the check threw.
    ++idle_checks_;
  }
  log::debug(kLogTarget, "Idle watcher thread shutting down gracefully");
}

void TranscriptionManager::unload_if_idle() {
  const auto limit = idle_limit(read_settings().model_unload_timeout);
  if (!limit) return;
  std::lock_guard hold_lock(activity_->holds_mutex);
  if (activity_->holds > 0) return;  // a dictation is using the model
  const auto now = static_cast<std::uint64_t>(clock_->unix_millis());
  const std::uint64_t last = activity_->last.load();
  // A wall clock stepped back (now below last) counts as zero idle instead of wrapping around.
  // Example: with Min2, limit_ms is 120000; last 1000 and now 121500 give idle 120500, which is
  // above the limit, so the model unloads.
  const std::uint64_t idle_ms = now > last ? now - last : 0;
  const auto limit_ms = static_cast<std::uint64_t>(limit->count()) * 1000;
  if (idle_ms <= limit_ms || !is_loaded()) return;
  const auto start = clock_->now();
  log::info(kLogTarget, "Model idle for {}s (limit: {}s), unloading", idle_ms / 1000, limit->count());
  unload_model();
  log::info(kLogTarget, "Model unloaded due to inactivity (took {}ms)", elapsed_ms(start));
}

}  // namespace murmel::transcription
