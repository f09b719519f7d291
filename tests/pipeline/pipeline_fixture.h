#pragma once
// A whole pipeline in a temporary folder: the real settings store, the real
// recording manager on the fake audio host (real recorder and Silero
// detector), the real transcription manager over a scripted engine or the
// real engine on a stand-in model, the real history (SQLite, WAV, M4A), and
// the tray, overlay, cancel-binding and paste doubles on one timeline. Every
// handle is registered in `app` as the shell registers it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/manager/audio_recording_manager.h"
#include "history/history_manager.h"
#include "pipeline/fake/recording_ui.h"
#include "pipeline/feedback_sounds.h"
#include "platform/app_state.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/task_runtime.h"
#include "settings/settings_store.h"
#include "transcription/model_catalog.h"
#include "transcription/speech_engine.h"
#include "transcription/transcription_manager.h"
#include "util/clock.h"

namespace murmel::pipeline::testing {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What the scripted engine answers; runs counts every call.
struct EngineScript {
  std::mutex mutex;
  std::function<util::Result<std::string>(std::span<const float>)> run =
      [](std::span<const float>) -> util::Result<std::string> { return std::string("texto ditado"); };
  std::atomic<int> runs{0};
  void answer(std::function<util::Result<std::string>(std::span<const float>)> f) {
    std::lock_guard lock(mutex);
    run = std::move(f);
  }
};

class ScriptedLoader final : public transcription::EngineLoader {
 public:
  util::Result<std::unique_ptr<transcription::SpeechEngine>> load(const fs::path& model_folder) override;
  void set_accelerator(settings::OrtAcceleratorSetting) override {}
  std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
};

// One downloaded folder model "m1" in the models folder.
class OneModelCatalog final : public transcription::ModelCatalog {
 public:
  explicit OneModelCatalog(fs::path models_dir, std::string folder)
      : models_dir_(std::move(models_dir)), folder_(std::move(folder)) {}
  std::optional<transcription::CatalogEntry> get_model_info(const std::string& model_id) const override;
  fs::path models_dir() const override { return models_dir_; }

 private:
  fs::path models_dir_;
  std::string folder_;
};

// A fake microphone that says a Portuguese sentence again and again.
std::vector<float> looping_speech(const fs::path& work_dir);

struct PipelineOptions {
  // The engine: none for the scripted one, else a stand-in model folder run
  // by the real engine.
  std::optional<fs::path> model_folder;
  // Real worker threads (default) or tasks held until run_tasks().
  bool held_tasks = false;
  bool speech = true;  // the microphone's signal: speech, or silence
  std::optional<std::string> microphone_error;  // opening the microphone fails with this

  static PipelineOptions held() {
    PipelineOptions o;
    o.held_tasks = true;
    return o;
  }
  PipelineOptions silent() const {
    auto o = *this;
    o.speech = false;
    return o;
  }
  PipelineOptions failing_microphone(std::string error) const {
    auto o = *this;
    o.microphone_error = std::move(error);
    return o;
  }
  PipelineOptions with_model(fs::path folder) const {
    auto o = *this;
    o.model_folder = std::move(folder);
    return o;
  }
};

class PipelineTest : public ::testing::Test {
 public:
  PipelineTest();
  ~PipelineTest() override;

  // Builds and registers everything; call once, after any settings change
  // the managers read at construction.
  void build(PipelineOptions options = {});
  void set(const std::function<void(settings::AppSettings&)>& change);

  // Runs held tasks until none is left (held_tasks), or waits for the pool.
  void run_tasks();
  // run_tasks, then waits until the main thread has run everything posted.
  void settle();

  // Rows of the history table: (transcription_text, post_processed_text or "<null>").
  std::vector<std::pair<std::string, std::string>> history_rows() const;

  platform::fake::TempPaths paths_;
  platform::PortableDataDir portable_;
  std::shared_ptr<util::ManualClock> clock_ = std::make_shared<util::ManualClock>();
  std::shared_ptr<platform::JsonFileStore> store_;
  std::shared_ptr<platform::fake::FakeAudioHost> host_ = std::make_shared<platform::fake::FakeAudioHost>();
  std::shared_ptr<platform::fake::FakeMicrophone> microphone_;
  std::shared_ptr<platform::fake::RecordingEvents> events_ = std::make_shared<platform::fake::RecordingEvents>();
  std::shared_ptr<platform::fake::FakeSystemMute> mute_ = std::make_shared<platform::fake::FakeSystemMute>();
  std::shared_ptr<platform::fake::FakeSoundPlayer> player_;
  std::shared_ptr<platform::fake::FakeClipboard> clipboard_;
  std::shared_ptr<FeedbackSounds> feedback_;
  std::shared_ptr<fake::Timeline> timeline_ = std::make_shared<fake::Timeline>();
  std::shared_ptr<fake::RecordingTray> tray_ = std::make_shared<fake::RecordingTray>(timeline_);
  std::shared_ptr<fake::RecordingOverlayDouble> overlay_ = std::make_shared<fake::RecordingOverlayDouble>(timeline_);
  std::shared_ptr<fake::RecordingCancelBinding> cancel_binding_ =
      std::make_shared<fake::RecordingCancelBinding>(timeline_);
  // Served by a thread of its own, the test's main thread.
  platform::ManualMainLoop main_loop_;
  std::atomic<bool> main_busy_{false};
  std::jthread main_thread_;
  std::shared_ptr<fake::RecordingPaste> paste_;
  std::shared_ptr<ScriptedLoader> loader_ = std::make_shared<ScriptedLoader>();
  std::shared_ptr<EngineScript> engine_ = loader_->script;

  // Declared last: dropped first, before the handles it shares.
  std::shared_ptr<platform::TaskRuntime> runtime_;
  std::shared_ptr<audio::AudioRecordingManager> recorder_;
  std::shared_ptr<transcription::TranscriptionManager> transcriber_;
  std::shared_ptr<history::HistoryManager> history_;
  std::unique_ptr<platform::AppState> app_ = std::make_unique<platform::AppState>();
  platform::AppState& app = *app_;
};

}  // namespace murmel::pipeline::testing
