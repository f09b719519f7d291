/*
 * Builds and tears down a whole pipeline for tests. The constructor writes Portuguese settings to
 * the JSON store. build() then wires the fake microphone, the recording manager, the transcription
 * manager over the scripted or real engine, the history and the paste double, and registers each
 * handle in the app state. One jthread serves the manual main loop and raises main_busy_ while it
 * runs posts, so settle() can wait until both the task runtime and that loop are drained. The
 * destructor stops the coordinator, settles the tasks, stops the loop thread and ends playing
 * sounds before it drops the state. history_rows() reads the SQLite history table directly.
 */
#include "pipeline_fixture.h"

#include <sqlite3.h>

#include <thread>

#include "history/exports/media_recording_exporter.h"
#include "pipeline/cancel_binding.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/tray_icon.h"
#include "platform/fake/inline_runtime.h"
#include "platform/thread_pool_runtime.h"
#include "support/speech_maker.h"
#include "transcription/sondrel_engine.h"

namespace murmel::pipeline::testing {

using namespace std::chrono_literals;

// Polls the predicate every millisecond of real time and returns true as soon as it holds. It
// returns false once a check finds the deadline passed, so a zero timeout gives exactly one check
// of the predicate.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

namespace {

class ScriptedEngine final : public transcription::SpeechEngine {
 public:
  explicit ScriptedEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}
  // The call is counted before the script runs, so runs also counts calls whose script fails or
  // throws.
  util::Result<std::string> transcribe(std::span<const float> samples) override {
    ++script_->runs;
    std::function<util::Result<std::string>(std::span<const float>)> run;
    {
      std::lock_guard lock(script_->mutex);
      run = script_->run;
    }
    return run(samples);
  }

 private:
  std::shared_ptr<EngineScript> script_;
};

}  // namespace

// The folder is ignored. Every load gives a new engine over the same shared script, so an answer()
// made after the load still steers that engine.
util::Result<std::unique_ptr<transcription::SpeechEngine>> ScriptedLoader::load(const fs::path&) {
  return std::unique_ptr<transcription::SpeechEngine>(std::make_unique<ScriptedEngine>(script));
}

// Only the id "m1" is known, and any other id gives nullopt. The entry points at the folder that
// build() created or filled, and marks it as a downloaded directory.
std::optional<transcription::CatalogEntry> OneModelCatalog::get_model_info(const std::string& model_id) const {
  if (model_id != "m1") return std::nullopt;
  transcription::CatalogEntry entry;
  entry.name = "Model One";
  entry.filename = folder_;
  entry.is_downloaded = true;
  entry.is_directory = true;
  entry.supported_languages = {"pt", "en", "zh"};
  return entry;
}

// Builds the speech once per process under the static mutex and gives every caller its own copy. A
// failed build records a test failure and leaves the cache empty, so the next call tries again.
std::vector<float> looping_speech(const fs::path& work_dir) {
  static std::mutex mutex;
  static std::vector<float> speech;
  std::lock_guard lock(mutex);
  if (speech.empty()) {
    auto made = test_support::make_portuguese_speech_float("O paciente refere dor no peito.", 16000, work_dir);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    if (made.ok()) speech = std::move(made).value();
  }
  return speech;
}

// These settings are written before build(), because the managers read some of them only when they
// are constructed.
PipelineTest::PipelineTest() : paths_(fs::path(MURMEL_RESOURCES_DIR)) {
  store_ = platform::JsonFileStore::open(paths_.root() / "data" / "settings_store.json");
  player_ = std::make_shared<platform::fake::FakeSoundPlayer>(clock_, 300ms);
  clipboard_ = std::make_shared<platform::fake::FakeClipboard>();
  set([](settings::AppSettings& s) {
    s.app_language = "pt-BR";
    s.selected_model = "m1";
    s.selected_language = "pt";
  });
}

PipelineTest::~PipelineTest() {
  // The shell's order: the coordinator, then every task, then the state.
  if (auto coordinator = app.try_get<TranscriptionCoordinator>()) coordinator->shutdown();
  // A fixture whose test never called build() has no runtime and nothing to settle.
  if (runtime_) settle();
  // Assigning an empty jthread requests a stop on the main-loop thread and joins it. No post can
  // then run while the state below is dropped.
  main_thread_ = {};
  // Sounds still playing on the manual clock end, so their threads can be joined.
  for (int i = 0; i < 100 && player_->playing() > 0; ++i) {
    clock_->advance(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The app state's handles are released before the runtime itself is dropped.
  app_.reset();
  runtime_.reset();
}

void PipelineTest::set(const std::function<void(settings::AppSettings&)>& change) {
  settings::update_settings(*store_, change);
}

void PipelineTest::build(PipelineOptions options) {
  platform::fake::FakeDeviceSpec device;
  device.name = "Mic";
  device.ranges = platform::fake::ranges_at(16000, 1);
  // Looping the speech gives a recording of any length real signal. With speech off, the device
  // keeps its empty default signal.
  if (options.speech) {
    device.signal.interleaved = looping_speech(paths_.root());
    device.after = platform::fake::AfterSignal::Loop;
  }
  // Four times the normal speed gives a quick microphone.
  device.speed = 4.0;
  // When this is set, opening the microphone fails with this text.
  device.build_error = options.microphone_error;
  microphone_ = host_->add_device(device);

  feedback_ = std::make_shared<FeedbackSounds>(store_, paths_, player_, portable_);
  audio::RecordingManagerServices services;
  services.settings = store_;
  services.paths = &paths_;
  services.audio_host = host_;
  services.events = events_;
  services.mute = mute_;
  services.feedback = feedback_;
  services.clock = clock_;
  recorder_ = std::make_shared<audio::AudioRecordingManager>(std::move(services));

  const fs::path models_dir = paths_.root() / "data" / "models";
  fs::create_directories(models_dir);
  std::string folder = "m1-folder";
  // By default the engine comes from the scripted loader, whose script is shared with engine_, so
  // tests steer the engine through engine_.
  std::shared_ptr<transcription::EngineLoader> loader = loader_;
  // A given model folder is copied recursively into the models folder, and the real loader runs
  // it.
  if (options.model_folder) {
    fs::copy(*options.model_folder, models_dir / folder, fs::copy_options::recursive);
    loader = std::make_shared<transcription::SondrelEngineLoader>();
  } else {
    fs::create_directories(models_dir / folder);
  }
  transcription::TranscriptionManagerDeps deps;
  deps.settings_store = store_;
  deps.events = events_;
  deps.catalog = std::make_shared<OneModelCatalog>(models_dir, folder);
  deps.engine_loader = loader;
  deps.clock = clock_;
  transcriber_ = std::make_shared<transcription::TranscriptionManager>(std::move(deps));

  auto history = history::HistoryManager::create(
      paths_, portable_, {store_, events_, clock_, std::make_shared<history::MediaRecordingExporter>(*clipboard_)});
  // A failed ASSERT returns from build() at once, so the runtime, the main thread and the
  // registrations are then never set up.
  ASSERT_TRUE(history.ok()) << history.error();
  history_ = std::move(history).value();

  // Held tasks run only when run_tasks() drains them. Otherwise two worker threads run them as
  // they come.
  if (options.held_tasks) {
    runtime_ = std::make_shared<platform::fake::InlineRuntime>(true);
  } else {
    runtime_ = std::make_shared<platform::ThreadPoolRuntime>(2);
  }
  paste_ = std::make_shared<fake::RecordingPaste>(timeline_, main_loop_, overlay_, tray_);
  // main_busy_ is raised around each batch, so settle() never takes an empty queue for a finished
  // post. When nothing ran, the thread sleeps 200µs instead of spinning.
  main_thread_ = std::jthread([this](std::stop_token stop) {
    // Records this thread as the loop's main thread before any post runs.
    main_loop_.set_main_thread(std::this_thread::get_id());
    while (!stop.stop_requested()) {
      main_busy_ = true;
      const auto ran = main_loop_.run_pending();
      main_busy_ = false;
      if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  app.manage<platform::Store>(store_);
  app.manage<platform::Events>(events_);
  app.manage<platform::TaskRuntime>(runtime_);
  app.manage<FeedbackSounds>(feedback_);
  // Not owned: the fixture's loop outlives the state.
  app.manage<platform::MainLoop>(std::shared_ptr<platform::MainLoop>(std::shared_ptr<void>(), &main_loop_));
  app.manage<TrayIcon>(tray_);
  app.manage<RecordingOverlay>(overlay_);
  app.manage<CancelBinding>(cancel_binding_);
  app.manage<PasteService>(paste_);
  // The three managers are registered under their own types.
  app.manage(recorder_);
  app.manage(transcriber_);
  app.manage(history_);
}

// Only the two runtimes that build() creates are recognised; for any other runtime this does
// nothing.
void PipelineTest::run_tasks() {
  if (auto held = std::dynamic_pointer_cast<platform::fake::InlineRuntime>(runtime_)) {
    held->run_pending();
  } else if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolRuntime>(runtime_)) {
    pool->wait_idle();
  }
}

// Tasks are run first, then the main loop is drained, then tasks are run again, because a post on
// the main loop can queue more tasks. A loop that does not drain within ten seconds records a
// failure instead of hanging.
void PipelineTest::settle() {
  run_tasks();
  EXPECT_TRUE(eventually([&] { return main_loop_.pending() == 0 && !main_busy_.load(); }));
  run_tasks();
}

// Opens the database read-only on each call. If the open fails, the handle SQLite may still have
// allocated is closed and an empty list is returned.
std::vector<std::pair<std::string, std::string>> PipelineTest::history_rows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(history_->db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  // A length of -1 makes SQLite read the query up to its terminator. coalesce turns a NULL
  // post-processed text into the "<null>" marker, and ORDER BY id returns rows in insertion order.
  if (sqlite3_prepare_v2(db,
                         "SELECT transcription_text, coalesce(post_processed_text, '<null>') "
                         "FROM transcription_history ORDER BY id",
                         -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
  }
  // Finalizing a null statement is harmless, so this also runs when prepare failed.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

}  // namespace murmel::pipeline::testing
