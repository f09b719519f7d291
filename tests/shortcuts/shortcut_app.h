#pragma once
// The application state the shortcut layer runs in during the tests: a real
// settings file, the real coordinator, a real recording manager on the fake
// audio host, recorded events, and an ACTION_MAP of recording actions, so a
// test sees which action a shortcut reached, with which texts.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/manager/audio_recording_manager.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "platform/app_state.h"
#include "platform/global_shortcut.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"

namespace murmel::shortcuts::testing {

// A binding whose default and current text are `text`.
inline settings::ShortcutBinding binding(std::string id, std::string text) {
  settings::ShortcutBinding b;
  b.id = std::move(id);
  b.default_binding = text;
  b.current_binding = std::move(text);
  return b;
}

inline platform::ServiceShortcut service(const char* text) { return platform::parse_service_shortcut(text).value(); }

// Waits (real time, bounded) for a condition another thread brings about.
inline bool eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// "start transcribe ctrl+space" / "stop test F5". With a recorder, start
// and stop also begin and discard a real recording, as the coordinator
// expects of the dictation's action.
class RecordingAction final : public pipeline::ShortcutAction {
 public:
  void start(platform::AppState&, const std::string& binding_id, const std::string& shortcut) override {
    if (recorder) (void)recorder->try_start_recording(binding_id);
    add("start " + binding_id + " " + shortcut);
  }
  void stop(platform::AppState&, const std::string& binding_id, const std::string& shortcut) override {
    if (recorder) recorder->cancel_recording();
    add("stop " + binding_id + " " + shortcut);
  }

  std::shared_ptr<audio::AudioRecordingManager> recorder;

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until at least `n` calls arrived; returns them all.
  std::vector<std::string> wait_for(std::size_t n) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    return calls_;
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class ShortcutApp {
 public:
  ShortcutApp()
      : store_(platform::JsonFileStore::open(paths_.root() / "settings_store.json")),
        events_(std::make_shared<platform::fake::RecordingEvents>()),
        host_(std::make_shared<platform::fake::FakeAudioHost>()),
        transcribe_(std::make_shared<RecordingAction>()),
        cancel_(std::make_shared<RecordingAction>()),
        test_(std::make_shared<RecordingAction>()) {
    app.manage<platform::Store>(store_);
    app.manage<platform::Events>(events_);
    app.replace_for_test(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{
        {"transcribe", transcribe_}, {"cancel", cancel_}, {"test", test_}}));

    platform::fake::FakeDeviceSpec mic;
    mic.name = "Microphone";
    mic.ranges = platform::fake::ranges_at(16000, 1);
    host_->add_device(mic);
    audio::RecordingManagerServices services;
    services.settings = store_;
    services.paths = &paths_;
    services.audio_host = host_;
    services.events = events_;
    services.mute = std::make_shared<platform::fake::FakeSystemMute>();
    services.clock = std::make_shared<util::ManualClock>();
    recorder_ = std::make_shared<audio::AudioRecordingManager>(std::move(services));
    app.manage(recorder_);
    transcribe_->recorder = recorder_;
  }

  ~ShortcutApp() {
    if (coordinator_) coordinator_->shutdown();
    transcribe_->recorder.reset();
  }

  pipeline::TranscriptionCoordinator& start_coordinator() {
    coordinator_ = std::make_shared<pipeline::TranscriptionCoordinator>(app);
    app.manage(coordinator_);
    return *coordinator_;
  }

  void set(const std::function<void(settings::AppSettings&)>& change) { settings::update_settings(*store_, change); }

  platform::fake::TempPaths paths_{std::filesystem::path(MURMEL_RESOURCES_DIR)};
  platform::AppState app;
  std::shared_ptr<platform::Store> store_;
  std::shared_ptr<platform::fake::RecordingEvents> events_;
  std::shared_ptr<platform::fake::FakeAudioHost> host_;
  std::shared_ptr<audio::AudioRecordingManager> recorder_;
  std::shared_ptr<pipeline::TranscriptionCoordinator> coordinator_;
  std::shared_ptr<RecordingAction> transcribe_;
  std::shared_ptr<RecordingAction> cancel_;
  std::shared_ptr<RecordingAction> test_;
};

}  // namespace murmel::shortcuts::testing
