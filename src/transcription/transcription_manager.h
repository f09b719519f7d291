#pragma once
// TranscriptionManager: the one handle through which the application reaches
// the speech engine. It owns the engine slot, the id of the loaded model, the
// loading flag of a running load, the time of the last activity, the idle
// watcher and the background load thread. Share it through a shared_ptr; its
// threads hold no owning handle, and dropping the last handle stops and joins
// them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "models/transcription_service.h"
#include "platform/events.h"
#include "platform/store.h"
#include "settings/app_settings.h"
#include "settings/settings_enums.h"
#include "transcription/engine_lock.h"
#include "transcription/hunspell_dictionaries.h"
#include "transcription/model_catalog.h"
#include "transcription/model_hold.h"
#include "transcription/speech_engine.h"
#include "util/clock.h"
#include "util/result.h"

namespace murmel::transcription {

// Idle limit of the unload-timeout setting; none for "never".
std::optional<std::chrono::seconds> idle_limit(settings::ModelUnloadTimeout timeout);

struct TranscriptionManagerDeps {
  std::shared_ptr<platform::Store> settings_store;  // the store holding "settings"
  std::shared_ptr<platform::Events> events;
  std::shared_ptr<ModelCatalog> catalog;
  std::shared_ptr<EngineLoader> engine_loader;
  std::shared_ptr<util::Clock> clock = util::system_clock();
  // The spell checkers that keep custom-word correction off correctly spelled words.
  std::shared_ptr<SpellCheckers> spell_checkers = std::make_shared<HunspellDictionaries>();
};

class TranscriptionManager final : public models::TranscriptionService {
 public:
  static constexpr std::chrono::seconds kIdleCheckInterval{10};

  // Starts the idle watcher. Every dependency must be set.
  explicit TranscriptionManager(TranscriptionManagerDeps deps);
  // Stops the idle watcher at once and joins it, then waits for a running
  // background load to finish.
  ~TranscriptionManager() override;
  TranscriptionManager(const TranscriptionManager&) = delete;
  TranscriptionManager& operator=(const TranscriptionManager&) = delete;

  // models::TranscriptionService
  util::Status load_model(const std::string& model_id) override;
  void unload_model() override;
  std::optional<std::string> get_current_model() const override;
  util::Status emit_model_state(const models::ModelStateEvent& event) override;
  std::shared_ptr<models::LoadingFlag> loading_flag() const override { return loading_; }

  // Starts a background load of the selected model unless a load runs or an
  // engine is loaded. Called when a dictation starts, after hold_model().
  // Fails (logged too) only when the load thread cannot be started.
  util::Status initiate_model_load();

  // The samples of one recording (mono, 16 kHz) to the corrected text. Waits
  // for a running load first.
  util::Result<std::string> transcribe(std::vector<float> samples);

  // Unloads a loaded engine when the unload setting is "immediately".
  void maybe_unload_immediately(const std::string& reason);

  // Hands the accelerator setting to the engine loader; engines loaded later use it.
  void apply_accelerator_setting();

  // Keeps the idle watcher from unloading until the hold is dropped.
  ModelHold hold_model();

  // The engine slot's guard; hold it only for short checks.
  EngineLock lock_engine();

  // Whether the slot holds an engine (not while a transcription has it out).
  bool is_loaded();
  // Completed idle-watcher cycles (diagnostics; tests wait on it).
  std::uint64_t idle_checks() const { return idle_checks_.load(); }

 private:
  // The bodies of load_model and transcribe; the public calls turn anything
  // they throw into an error, so no exception leaves the manager.
  util::Status load_model_unguarded(const std::string& model_id);
  util::Result<std::string> transcribe_unguarded(std::vector<float> samples);
  void idle_watcher_loop(std::stop_token stop);
  void load_thread_body();
  void unload_if_idle();
  void touch() { activity_->last.store(static_cast<std::uint64_t>(clock_->unix_millis())); }
  std::int64_t elapsed_ms(util::Clock::time_point since) const;
  settings::AppSettings read_settings() const;

  const std::shared_ptr<platform::Store> store_;
  const std::shared_ptr<platform::Events> events_;
  const std::shared_ptr<ModelCatalog> catalog_;
  const std::shared_ptr<EngineLoader> loader_;
  const std::shared_ptr<util::Clock> clock_;
  const std::shared_ptr<SpellCheckers> spell_checkers_;

  GuardedEngineSlot engine_;
  mutable std::mutex current_model_mutex_;
  std::optional<std::string> current_model_id_;  // guarded by current_model_mutex_
  const std::shared_ptr<models::LoadingFlag> loading_ = std::make_shared<models::LoadingFlag>();

  // Shared with the holds handed out, so that a hold dropped late touches
  // nothing of a manager that is gone.
  struct Activity {
    std::atomic<std::uint64_t> last{0};  // Unix milliseconds of the last load, transcription or dropped hold
    // Taken before the engine slot; the watcher holds it across its check and
    // unload, so a hold taken in between cannot be overtaken by an unload.
    // Listeners of "model-state-changed" therefore must not take a hold.
    std::mutex holds_mutex;
    int holds = 0;  // guarded by holds_mutex
  };
  const std::shared_ptr<Activity> activity_ = std::make_shared<Activity>();

  std::atomic<std::uint64_t> idle_checks_{0};
  // The last background load, guarded by loading_->mutex; it has cleared the
  // flag before the next one can start, so replacing it joins at once.
  std::jthread load_thread_;
  std::jthread watcher_thread_;  // declared last: started when everything else exists
};

}  // namespace murmel::transcription
