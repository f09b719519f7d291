#pragma once
// The tray on fakes over the real managers: the settings store, the model
// manager with a catalogue of folder models, the transcription manager over
// an engine loader a test can hold, the history database, and the recording
// manager on a fake audio host. The test's thread is the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/tray/tray_service.h"
#include "audio/manager/audio_recording_manager.h"
#include "history/history_manager.h"
#include "models/model_manager.h"
#include "pipeline/fake/recording_ui.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/windows.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"

namespace murmel::app::testing {

namespace fs = std::filesystem;

// Loads succeed with an engine that answers a fixed text; while held, a load
// blocks until released, as a large model takes its time.
class HeldLoader final : public transcription::EngineLoader {
 public:
  util::Result<std::unique_ptr<transcription::SpeechEngine>> load(const fs::path& model_folder) override;
  void set_accelerator(settings::OrtAcceleratorSetting) override {}
  void hold();
  void release();
  // Waits until `n` loads have started.
  bool wait_for_loads(int n);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
};

// The window layer as far as the tray asks it: a window "main" (or none)
// whose theme the test sets, or whose theme query fails.
class ThemedWindows final : public platform::Windows {
 public:
  enum class Main { Missing, Light, Dark, QueryFails };
  util::Result<std::shared_ptr<platform::Window>> create(const platform::WindowConfig&) override {
    return util::fail("not in this test");
  }
  std::shared_ptr<platform::Window> get(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  void set_event_handler(EventHandler) override {}
  std::atomic<Main> main{Main::Dark};
};

struct CatalogueModel {
  std::string id;
  std::string name;
  bool downloaded = true;
};

class TrayTest : public ::testing::Test {
 protected:
  TrayTest();
  ~TrayTest() override;

  // Builds the managers with these models and creates the tray service.
  void build(const std::vector<CatalogueModel>& models = {{"zeta", "Zeta"}, {"alpha", "alpha"}, {"beta", "Beta"}});
  // The two halves of build.
  void build_managers(const std::vector<CatalogueModel>& models);
  util::Result<std::shared_ptr<TrayService>> create_tray();
  void set(const std::function<void(settings::AppSettings&)>& change);
  // Runs what other threads posted to the main thread.
  void run_main();
  const fs::path& resources() const { return resources_; }

  // Pictures of the test's own, so that a test can break one.
  platform::fake::TempPaths scratch_;
  fs::path resources_ = scratch_.root() / "resources";
  platform::fake::TempPaths paths_{resources_};
  platform::PortableDataDir portable_;
  std::shared_ptr<platform::JsonFileStore> store_;
  std::shared_ptr<platform::fake::RecordingEvents> events_ = std::make_shared<platform::fake::RecordingEvents>();
  std::shared_ptr<platform::fake::FakeClipboard> clipboard_ = std::make_shared<platform::fake::FakeClipboard>();
  std::shared_ptr<platform::ManualMainLoop> loop_ = std::make_shared<platform::ManualMainLoop>();
  std::shared_ptr<platform::fake::FakeTray> tray_ = std::make_shared<platform::fake::FakeTray>();
  std::shared_ptr<HeldLoader> loader_ = std::make_shared<HeldLoader>();
  std::shared_ptr<platform::fake::FakeAudioHost> host_ = std::make_shared<platform::fake::FakeAudioHost>();
  std::shared_ptr<ThemedWindows> windows_ = std::make_shared<ThemedWindows>();
  // The platform tray create_tray() builds; unset: the fake above.
  TrayFactory make_tray_;

  std::shared_ptr<models::ModelManager> models_;
  std::shared_ptr<transcription::TranscriptionManager> transcriber_;
  std::shared_ptr<history::HistoryManager> history_;
  std::shared_ptr<audio::AudioRecordingManager> recorder_;
  std::shared_ptr<TrayService> service_;
  std::unique_ptr<platform::AppState> app_ = std::make_unique<platform::AppState>();
  platform::AppState& app = *app_;
};

// The installed menu as lines: one per entry, submenu items indented.
std::vector<std::string> menu_lines(const platform::MenuModel& menu);

}  // namespace murmel::app::testing
