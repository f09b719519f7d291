// The application commands over the shell's service doubles, and the model
// status commands over the real transcription manager and engine on the
// stand-in model.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "managers_fixture.h"
#include "commands/shell_services.h"
#include "audio/manager/audio_recording_manager.h"
#include "models/model_manager.h"
#include "pipeline/fake/recording_ui.h"
#include "pipeline/paste/input_simulator_state.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_input_simulator.h"
#include "platform/fake/fake_system_mute.h"
#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"
#include "util/log_filter.h"

namespace murmel::commands::test {
namespace {

namespace fs = std::filesystem;

// The shell's side as a user meets it: each request counted.
class NotingShell final : public UpdateCheck, public MainWindow, public InputSimulatorFactory {
 public:
  void trigger_update_check() override { ++checks; }
  void show_main_window() override { ++shown; }
  // Each call builds a new simulator and counts it, so the count shows how many times a command
  // asked the factory.
  std::shared_ptr<platform::InputSimulator> create_input_simulator() override {
    ++simulators;
    return std::make_shared<platform::fake::FakeInputSimulator>();
  }
  // Counters that the tests read back; nothing resets them between calls.
  int checks = 0;
  int shown = 0;
  int simulators = 0;
};

class ApplicationCommandsTest : public ::testing::Test {
 protected:
  // The aliasing shared_ptr constructor with an empty owner points at f.paths without any control
  // block, so releasing the state never deletes the fixture member.
  ApplicationCommandsTest() {
    // Not owned: the fixture's folders outlive the state.
    f.state.manage<platform::Paths>(std::shared_ptr<platform::Paths>(std::shared_ptr<void>(), &f.paths));
  }
  CommandFixture f;
  // One object serves all three shell interfaces; each test registers it only under the ones it
  // exercises.
  std::shared_ptr<NotingShell> shell = std::make_shared<NotingShell>();
};

TEST_F(ApplicationCommandsTest, ShellRequestsReachTheirServicesOrAnswerNullWithoutThem) {
  log::Capture log;
  // With no UpdateCheck or MainWindow registered, both commands still succeed with a null answer;
  // only the skipped update check is asserted in the log.
  for (const char* command : {"trigger_update_check", "show_main_window_command"}) {
    auto answer = f.call(command);
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(answer.value, Json(nullptr));
  }
  EXPECT_TRUE(log.contains(spdlog::level::debug, "No updater registered; update check skipped"));

  // The same shared object is registered under two interfaces.
  f.state.manage<UpdateCheck>(shell);
  f.state.manage<MainWindow>(shell);
  // Every call starts its own check.
  f.call("trigger_update_check");
  f.call("trigger_update_check");
  f.call("show_main_window_command");
  // Two calls give two checks, because repeated requests are not merged.
  EXPECT_EQ(shell->checks, 2);
  EXPECT_EQ(shell->shown, 1);
}

TEST_F(ApplicationCommandsTest, TheInputSimulatorIsMadeOnce) {
  log::Capture log;
  EXPECT_TRUE(f.call("initialize_input_simulator").ok);  // no factory: logged, not failed
  // A call made without a factory must leave no InputSimulatorState behind for later calls to
  // find.
  EXPECT_FALSE(f.state.try_get<pipeline::paste::InputSimulatorState>());
  EXPECT_TRUE(log.contains(spdlog::level::err, "No input simulator can be made"));

  f.state.manage<InputSimulatorFactory>(shell);
  EXPECT_TRUE(f.call("initialize_input_simulator").ok);
  // The first call with a factory stores the state, and the second call finds it.
  auto state = f.state.try_get<pipeline::paste::InputSimulatorState>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(f.call("initialize_input_simulator").ok);
  EXPECT_EQ(shell->simulators, 1);
  // Pointer equality shows that the second call kept the stored state instead of replacing it.
  EXPECT_EQ(f.state.try_get<pipeline::paste::InputSimulatorState>(), state);
  EXPECT_TRUE(log.contains(spdlog::level::debug, "Input simulator already initialized"));
}

TEST_F(ApplicationCommandsTest, SetLogLevelSetsTheFileLevelAtOnce) {
  // The file log level is a process-wide atomic, so the test saves it here and stores it back at
  // the end.
  const auto previous = log::file_log_level().load();
  struct Case {
    Json level;
    int file_level;
    const char* stored;
  };
  // Names match case-insensitively, so WARN stores warn. Numbers map onto a scale of their own: 1
  // gives file level 5, stored as trace, while 3 gives 3 and info. By these cases the file levels
  // run error 1, warn 2, info 3, trace 5.
  for (const auto& c : {Case{"WARN", 2, "warn"}, Case{1, 5, "trace"}, Case{"error", 1, "error"}, Case{3, 3, "info"}}) {
    SCOPED_TRACE(c.level.dump());
    ASSERT_TRUE(f.call("set_log_level", {{"level", c.level}}).ok);
    EXPECT_EQ(log::file_log_level().load(), c.file_level);
    EXPECT_EQ(f.stored_json().at("log_level"), c.stored);
  }
  // A refused level changes neither.
  EXPECT_FALSE(f.call("set_log_level", {{"level", 6}}).ok);
  // The level is still 3 from the last accepted case, info, after 6 is refused.
  EXPECT_EQ(log::file_log_level().load(), 3);
  log::file_log_level().store(previous);
}

TEST_F(ApplicationCommandsTest, FolderPaths) {
  auto data = f.call("get_app_dir_path");
  ASSERT_TRUE(data.ok);
  // The answer is the folder path as a string.
  EXPECT_EQ(data.value, f.paths.app_data_dir()->string());
  // The log folder need not exist.
  fs::remove_all(*f.paths.app_log_dir());
  auto logs = f.call("get_log_dir_path");
  ASSERT_TRUE(logs.ok);
  EXPECT_EQ(logs.value, f.paths.app_log_dir()->string());

  // From here on the fake paths fail to resolve the data folder, and the command reports that
  // failure.
  f.paths.fail_data_dir(true);
  auto failed = f.call("get_app_dir_path");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.value.get<std::string>().starts_with("Failed to get app data directory: ")) << failed.value;
}

TEST_F(ApplicationCommandsTest, FolderOpenersHandTheFolderToTheOpenerAndCreateNothing) {
  // SchemeOpener records each path it is asked to open, in order.
  auto opener = std::make_shared<SchemeOpener>();
  f.state.manage<platform::Opener>(opener);
  const fs::path data = *f.paths.app_data_dir();
  const fs::path logs = *f.paths.app_log_dir();
  // The folders exist so that the first round of opens succeeds.
  fs::create_directories(data / "recordings");
  fs::create_directories(logs);
  for (const char* command : {"open_recordings_folder", "open_app_data_dir", "open_log_dir"}) {
    auto answer = f.call(command);
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value;
  }
  // One request per command, in the loop's order: recordings, data folder, log folder.
  EXPECT_EQ(opener->requests(),
            (std::vector<std::string>{(data / "recordings").string(), data.string(), logs.string()}));

  // A folder that is gone is the opener's failure; none is created.
  struct Case {
    const char* command;
    fs::path folder;
    const char* failure;
  };
  const Case cases[] = {{"open_recordings_folder", data / "recordings", "Failed to open recordings folder: "},
                        {"open_log_dir", logs, "Failed to open log directory: "}};
  fs::remove_all(data / "recordings");
  fs::remove_all(logs);
  for (const auto& c : cases) {
    auto answer = f.call(c.command);
    EXPECT_FALSE(answer.ok);
    // The command's own prefix is followed by the opener's message naming the missing path.
    EXPECT_EQ(answer.value, c.failure + std::string("No such file or folder: ") + c.folder.string());
    EXPECT_FALSE(fs::exists(c.folder));
  }

  f.paths.fail_data_dir(true);
  auto unresolved = f.call("open_recordings_folder");
  // Only the prefix is fixed; the rest comes from the paths double.
  EXPECT_TRUE(unresolved.value.get<std::string>().starts_with("Failed to get app data directory: ")) << unresolved.value;
  EXPECT_EQ(opener->requests().size(), 5u);  // the unresolved folder never reached it
}

// The real manager and engine on the stand-in model.
class ModelStatusTest : public ::testing::Test {
 protected:
  // Copies the golden folder into models/standin and lists it as the catalogue's single directory
  // model. It then builds the TranscriptionManager over that catalogue and registers it in the
  // state, where the commands look it up.
  void SetUp() override {
    const fs::path models = *f.paths.app_data_dir() / "models";
    fs::create_directories(models);
    // The copy is recursive because the model is a directory (is_directory below).
    fs::copy(fs::path(MURMEL_PARAKEET_STANDINS) / "golden", models / "standin", fs::copy_options::recursive);
    models::ModelInfo info;
    info.id = "standin";
    info.name = "Stand-in";
    info.filename = "standin";
    info.is_directory = true;
    models::ModelManagerOptions options;
    options.catalogue = std::vector<models::ModelInfo>{info};
    auto made = models::ModelManager::create(f.paths, f.store, f.events, options);
    ASSERT_TRUE(made.ok()) << made.error();
    model_manager = *made;

    transcription::TranscriptionManagerDeps deps;
    deps.settings_store = f.store;
    deps.events = f.events;
    deps.catalog = std::make_shared<transcription::ModelManagerCatalog>(model_manager);
    deps.engine_loader = std::make_shared<transcription::SondrelEngineLoader>();
    manager = std::make_shared<transcription::TranscriptionManager>(std::move(deps));
    f.state.manage(manager);
  }

  // The built resources (the voice-activity model) for a recording; outlives f.
  platform::fake::TempPaths resources{fs::path(MURMEL_RESOURCES_DIR)};
  CommandFixture f;
  std::shared_ptr<models::ModelManager> model_manager;
  std::shared_ptr<transcription::TranscriptionManager> manager;
};

TEST_F(ModelStatusTest, LoadStatusFollowsTheEngineSlot) {
  auto idle = f.call("get_model_load_status");
  ASSERT_TRUE(idle.ok);
  // Before any load the engine slot is empty and current_model is null.
  EXPECT_EQ(idle.value.dump(), R"({"is_loaded":false,"current_model":null})");

  // The model is loaded through the manager directly, not through a command.
  ASSERT_TRUE(manager->load_model("standin").ok());
  EXPECT_EQ(f.call("get_model_load_status").value.dump(), R"({"is_loaded":true,"current_model":"standin"})");

  // Earlier events are dropped so that the payloads checked next come only from the unload.
  f.events->clear();
  auto unloaded = f.call("unload_model_manually");
  ASSERT_TRUE(unloaded.ok);
  EXPECT_EQ(unloaded.value, Json(nullptr));
  EXPECT_EQ(f.call("get_model_load_status").value.dump(), R"({"is_loaded":false,"current_model":null})");
  auto sent = f.events->payloads("model-state-changed");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("event_type"), "unloaded");

  // Unloading with nothing loaded still answers and announces.
  EXPECT_TRUE(f.call("unload_model_manually").ok);
  // Two events, the first unload and this one, so nothing is suppressed.
  EXPECT_EQ(f.events->payloads("model-state-changed").size(), 2u);
}

}  // namespace
}  // namespace murmel::commands::test

namespace murmel::commands::test {
namespace {

// The overlay's one action: a running recording is discarded and the look
// goes back to idle.
TEST_F(ModelStatusTest, CancelFromTheOverlayDiscardsTheRecording) {
  // A single 16000 Hz mono microphone on the fake host is enough for the real recording manager to
  // start.
  auto host = std::make_shared<platform::fake::FakeAudioHost>();
  platform::fake::FakeDeviceSpec mic;
  mic.name = "Microphone";
  mic.ranges = platform::fake::ranges_at(16000, 1);
  host->add_device(mic);
  audio::RecordingManagerServices services;
  services.settings = f.store;
  services.paths = &resources;
  services.audio_host = host;
  services.events = f.events;
  services.mute = std::make_shared<platform::fake::FakeSystemMute>();
  services.clock = std::make_shared<util::ManualClock>();
  auto recorder = std::make_shared<audio::AudioRecordingManager>(std::move(services));
  f.state.manage(recorder);
  // The tray and the cancel binding share one timeline, which records what each of them does.
  auto timeline = std::make_shared<pipeline::fake::Timeline>();
  auto tray = std::make_shared<pipeline::fake::RecordingTray>(timeline);
  f.state.manage<pipeline::TrayIcon>(tray);
  f.state.manage<pipeline::CancelBinding>(std::make_shared<pipeline::fake::RecordingCancelBinding>(timeline));

  auto started = recorder->try_start_recording("transcribe");
  ASSERT_TRUE(started.ok()) << started.error();
  // The tray is set to Recording by hand so that the Idle check shows cancel_operation changed it.
  tray->change_tray_icon(pipeline::TrayIconState::Recording);
  auto answer = f.call("cancel_operation", Args::object(), kOverlayWindow);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json(nullptr));
  EXPECT_FALSE(recorder->is_recording());
  EXPECT_EQ(tray->state(), pipeline::TrayIconState::Idle);
  // Waits for the binding to record its unregistration rather than assuming it happened before the
  // command returned.
  EXPECT_TRUE(timeline->wait_for("cancel:unregister"));
}

}  // namespace
}  // namespace murmel::commands::test
