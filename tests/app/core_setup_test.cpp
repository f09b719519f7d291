// The set-up step on the platform doubles: what it creates and registers, in
// which order, which windows it makes with which attributes, when the main
// window shows, what window events do, and what the way out leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core.h"
#include "app/main_window.h"
#include "app/start_visibility.h"
#include "audio/manager/audio_recording_manager.h"
#include "commands/shell_services.h"
#include "history/history_manager.h"
#include "keyhook/hotkey_manager.h"
#include "keyhook/input_source.h"
#include "models/model_manager.h"
#include "pipeline/cancel_binding.h"
#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/tray_icon.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_consent.h"
#include "platform/fake/fake_global_shortcut.h"
#include "platform/fake/fake_monitors.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/fake_windows.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/temp_paths.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace {

namespace fs = std::filesystem;
using namespace murmel;
using app::StartVisibility;
using platform::ConsentHive;
using platform::PermissionAccess;
using platform::fake::FakeWindows;

// Polls every 5 ms until the condition holds. It returns false once the time limit has passed, so
// effects that happen on other threads can be awaited without a fixed sleep.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reports whether any captured log record contains the text as a substring.
bool logged(const log::Capture& capture, std::string_view text) {
  for (const auto& record : capture.records())
    if (record.message.find(text) != std::string::npos) return true;
  return false;
}

// --- The visibility rule ---------------------------------------------------

TEST(StartVisibility, Table) {
  // consent_reads is how many times decide_start_visibility called the consent reader for this
  // row.
  struct Case {
    const char* name;
    app::StartVisibilityInputs inputs;
    PermissionAccess desktop_apps;  // the NonPackaged switch; the other two allow
    StartVisibility expected;
    int consent_reads;
  };
  // setting, flag, show_tray_icon, --no-tray, a model downloaded
  const Case cases[] = {
      {"nothing asked", {false, false, true, false, false}, PermissionAccess::allowed, StartVisibility::Show, 0},
      {"setting", {true, false, true, false, false}, PermissionAccess::allowed, StartVisibility::HiddenIfTrayHost, 0},
      {"flag", {false, true, true, false, false}, PermissionAccess::allowed, StartVisibility::HiddenIfTrayHost, 0},
      {"flag with --no-tray", {false, true, true, true, false}, PermissionAccess::allowed, StartVisibility::Show, 0},
      {"setting, tray icon off", {true, false, false, false, false}, PermissionAccess::allowed, StartVisibility::Show,
       0},
      {"no model: a denial is not read", {true, false, true, false, false}, PermissionAccess::denied,
       StartVisibility::HiddenIfTrayHost, 0},
      {"model, denied desktop apps", {true, true, true, false, true}, PermissionAccess::denied,
       StartVisibility::ShowForOnboarding, 3},
      {"model, consent allowed", {true, false, true, false, true}, PermissionAccess::allowed,
       StartVisibility::HiddenIfTrayHost, 3},
      {"model, consent unknown", {true, false, true, false, true}, PermissionAccess::unknown,
       StartVisibility::HiddenIfTrayHost, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // The reader counts its calls. Only the current-user hive with the desktop-apps key gets the
    // row's answer; every other read is allowed. The rows show consent is read only when a model
    // is downloaded: three reads there, none otherwise.
    auto answer = app::decide_start_visibility(c.inputs, [&](ConsentHive hive, std::string_view key) {
      ++reads;
      const bool desktop_apps =
          hive == ConsentHive::current_user && key == platform::kMicrophoneConsentDesktopAppsKey;
      return desktop_apps ? c.desktop_apps : PermissionAccess::allowed;
    });
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(reads, c.consent_reads);
  }
}

// --- The set-up step on doubles --------------------------------------------

// A tray double behind the shell's tray start: records the state it finds
// when created and answers the host question as the test says.
struct FakeTray final : pipeline::TrayIcon, commands::TrayControl {
  // Records each icon state so a test can check the last change. visible starts true, so false
  // proves set_tray_visibility(false) was called.
  void change_tray_icon(pipeline::TrayIconState state) override { changes.push_back(state); }
  void update_tray_menu(std::string_view) override {}
  void set_tray_visibility(bool shown) override { visible = shown; }
  std::vector<pipeline::TrayIconState> changes;
  bool visible = true;
};

class CoreSetup : public ::testing::Test {
 protected:
  // The windows double posts worker-thread jobs to this manual loop, where they wait until a test
  // calls run_pending. The single 1920x1080 monitor gives the overlay a place to go.
  CoreSetup() : loop_(std::make_shared<platform::ManualMainLoop>()), windows_(std::make_shared<FakeWindows>(loop_)) {
    monitors_->set({platform::MonitorInfo{0, 0, 1920, 1080, 1.0}});
  }

  ~CoreSetup() override {
    // Tests that leave core_ running get it shut down here, before the doubles it uses are
    // destroyed.
    if (core_) core_->shut_down();
  }

  // Writes default settings, as changed by the callback, to the store file before setup reads it.
  // The flush is asserted so the file is really on disk.
  void seed(const std::function<void(settings::AppSettings&)>& change) {
    auto store = platform::JsonFileStore::open(*paths_.app_data_dir() / "settings_store.json");
    auto settings = settings::default_settings();
    change(settings);
    settings::write_settings(*store, settings);
    ASSERT_TRUE(store->flush().ok());
  }

  // Builds new doubles on each call, except windows, autostart, monitors and mute. Those come from
  // fixture fields, so tests can set them up and inspect them afterwards.
  app::DesktopLayers layers() {
    app::DesktopLayers desktop;
    desktop.audio_host = std::make_shared<platform::fake::FakeAudioHost>();
    desktop.sound_player = std::make_shared<platform::fake::FakeSoundPlayer>(util::system_clock());
    desktop.mute = mute_;
    desktop.clipboard = std::make_shared<platform::fake::FakeClipboard>();
    desktop.consent = std::make_shared<platform::fake::FakeConsent>();
    desktop.windows = windows_;
    desktop.autostart = autostart_;
    desktop.monitors = monitors_;
    desktop.global_shortcut = std::make_shared<platform::fake::FakeGlobalShortcut>();
    // Records four checks in this order: coordinator present, all four managers present, main
    // window present, overlay window present. A correct start gives {true, true, true, false}.
    desktop.tray.create = [this](platform::AppState& app, std::function<bool()> light) {
      // The tray comes after the coordinator, the main window and the four
      // managers, and before the overlay window.
      seen_at_tray_ = {
          app.try_get<pipeline::TranscriptionCoordinator>() != nullptr,
          app.try_get<audio::AudioRecordingManager>() && app.try_get<models::ModelManager>() &&
              app.try_get<transcription::TranscriptionManager>() && app.try_get<history::HistoryManager>(),
          windows_->get("main") != nullptr,
          windows_->get("recording_overlay") != nullptr,
      };
      light_at_tray_ = light();
      // Registers the one double under both interfaces, so icon changes and visibility changes
      // land on the same object.
      app.manage<pipeline::TrayIcon>(tray_);
      app.manage<commands::TrayControl>(tray_);
      // When tray_fails_ is set, setup must pass this error through and stop.
      return tray_fails_ ? util::fail("failed to resolve") : util::ok();
    };
    // Keeps the timeout and the callback without answering. A test later calls host_answer_ to
    // play the tray host's reply.
    desktop.tray.wait_for_host = [this](platform::AppState&, std::chrono::milliseconds timeout,
                                        std::function<void(bool)> answer) {
      waited_ = timeout;
      host_answer_ = std::move(answer);
    };
    return desktop;
  }

  // Builds a fresh Core on the fixture's paths and state and keeps it in core_, so the destructor
  // can shut it down.
  util::Status setup(app::SetupFlags flags = {}) {
    core_ = std::make_unique<app::Core>(paths_, layers(), loop_, state_);
    return core_->setup_app(flags);
  }

  std::shared_ptr<platform::fake::FakeWindow> main() const { return windows_->fake("main"); }

  platform::fake::TempPaths paths_{fs::path(MURMEL_RESOURCES_DIR)};
  std::shared_ptr<platform::ManualMainLoop> loop_;
  std::shared_ptr<FakeWindows> windows_;
  std::shared_ptr<platform::fake::FakeMonitors> monitors_ = std::make_shared<platform::fake::FakeMonitors>();
  std::shared_ptr<platform::fake::FakeAutostart> autostart_ = std::make_shared<platform::fake::FakeAutostart>();
  std::shared_ptr<platform::fake::FakeSystemMute> mute_ = std::make_shared<platform::fake::FakeSystemMute>();
  std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>();
  bool tray_fails_ = false;
  std::vector<bool> seen_at_tray_;
  bool light_at_tray_ = false;
  std::optional<std::chrono::milliseconds> waited_;
  std::function<void(bool)> host_answer_;
  // The registry that setup fills; tests look up what was registered with try_get.
  platform::AppState state_;
  std::unique_ptr<app::Core> core_;
};

TEST_F(CoreSetup, CreatesTheWindowsAndRegistersTheCoreInOrder) {
  seed([](settings::AppSettings& s) { s.start_hidden = false; });
  log::Capture capture;
  ASSERT_TRUE(setup().ok());

  // The main window is created before the overlay window.
  EXPECT_EQ(windows_->created(), (std::vector<std::string>{"main", "recording_overlay"}));
  // The overlay window does not exist yet when the tray is created.
  EXPECT_EQ(seen_at_tray_, (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(logged(capture, "Recording overlay window created successfully (hidden)"));

  // What a dictation and the commands reach for.
  EXPECT_TRUE(state_.try_get<pipeline::PasteService>());
  EXPECT_TRUE(state_.try_get<pipeline::CancelBinding>());
  EXPECT_TRUE(state_.try_get<pipeline::RecordingOverlay>());
  EXPECT_TRUE(state_.try_get<platform::GlobalShortcut>());
  EXPECT_TRUE(state_.try_get<commands::MainWindow>());
  EXPECT_TRUE(state_.try_get<commands::OverlayPlacement>());
  EXPECT_TRUE(state_.try_get<commands::Autostart>());
  // The shortcuts start only when the front end asks.
  EXPECT_FALSE(state_.try_get<pipeline::paste::InputSimulatorState>());

  // Shown at once: nothing asked for a hidden start.
  EXPECT_FALSE(waited_);
  // With start_hidden off there is no wait for a tray host, and the main window is shown and
  // focused at once.
  EXPECT_TRUE(main()->is_visible());
  EXPECT_TRUE(main()->focused());
}

TEST_F(CoreSetup, WindowAttributes) {
  ASSERT_TRUE(setup().ok());
  const auto& main_config = main()->config();
  EXPECT_EQ(main_config.title, "Murmel");
  EXPECT_EQ(main_config.url, "murmel://localhost/");
  EXPECT_EQ(std::pair(main_config.width, main_config.height), std::pair(680.0, 570.0));
  EXPECT_EQ(main_config.min_size, std::optional(std::pair(680.0, 570.0)));
  EXPECT_TRUE(main_config.resizable);
  EXPECT_FALSE(main_config.maximizable);
  // The main window is created hidden; whether it shows is decided after creation.
  EXPECT_FALSE(main_config.visible);
  EXPECT_FALSE(main_config.data_directory);  // not portable

  const auto& overlay = windows_->fake("recording_overlay")->config();
  EXPECT_EQ(overlay.title, "Recording");
  EXPECT_EQ(overlay.url, "murmel://localhost/src/overlay/index.html");
  EXPECT_EQ(std::pair(overlay.width, overlay.height), std::pair(172.0, 36.0));
  // The overlay has no frame, shadow, focus or window buttons, and it starts hidden.
  for (bool flag : {overlay.resizable, overlay.minimizable, overlay.maximizable, overlay.closable, overlay.visible,
                    overlay.decorations, overlay.shadow, overlay.focus})
    EXPECT_FALSE(flag);
  for (bool flag : {overlay.transparent, overlay.always_on_top, overlay.skip_taskbar}) EXPECT_TRUE(flag);
  EXPECT_FALSE(windows_->fake("recording_overlay")->is_visible());
}

TEST_F(CoreSetup, HiddenStartWaitsForATrayHost) {
  seed([](settings::AppSettings& s) { s.start_hidden = true; });
  ASSERT_TRUE(setup().ok());
  // A hidden start waits a positive time for a tray host; a true answer keeps the window hidden.
  ASSERT_TRUE(waited_);
  EXPECT_GT(*waited_, std::chrono::milliseconds(0));
  EXPECT_FALSE(main()->is_visible());
  host_answer_(true);
  EXPECT_FALSE(main()->is_visible());
}

TEST_F(CoreSetup, HiddenStartWithoutATrayHostShowsTheWindow) {
  seed([](settings::AppSettings& s) { s.start_hidden = true; });
  log::Capture capture;
  ASSERT_TRUE(setup().ok());
  ASSERT_TRUE(host_answer_);
  // A false answer means there is no tray host, so the window is shown because nothing else could
  // reveal it.
  host_answer_(false);
  EXPECT_TRUE(main()->is_visible());
}

TEST_F(CoreSetup, NoTrayFlagHidesTheTrayAndShowsTheWindow) {
  seed([](settings::AppSettings& s) { s.start_hidden = true; });
  // With these flags the tray is hidden and there is no host wait, so the window shows even though
  // start_hidden is on.
  ASSERT_TRUE(setup({true, true, false}).ok());
  EXPECT_FALSE(tray_->visible);
  EXPECT_FALSE(waited_);
  EXPECT_TRUE(main()->is_visible());
}

TEST_F(CoreSetup, AutostartFollowsTheSetting) {
  // Each pass uses a new state and a new windows double, so the second core cannot find the first
  // core's windows. The core is local, so it is shut down explicitly.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    seed([&](settings::AppSettings& s) { s.autostart_enabled = enabled; });
    platform::AppState state;
    // The double is given the opposite of the setting, so the check passes only if setup set it to
    // match.
    auto autostart = std::make_shared<platform::fake::FakeAutostart>(!enabled);
    autostart_ = autostart;
    windows_ = std::make_shared<FakeWindows>(loop_);
    app::Core core(paths_, layers(), loop_, state);
    ASSERT_TRUE(core.setup_app({}).ok());
    EXPECT_EQ(autostart->is_enabled(), enabled);
    core.shut_down();
  }
}

TEST_F(CoreSetup, NoMonitorMeansNoOverlayWindow) {
  // With no monitors and no position, setup still succeeds but makes only the main window.
  monitors_->set({}, std::nullopt);
  log::Capture capture;
  ASSERT_TRUE(setup().ok());
  EXPECT_EQ(windows_->labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(logged(capture, "Failed to determine overlay position, not creating overlay window"));
}

TEST_F(CoreSetup, FailuresOfTheMainWindowAndTheTrayEndTheStart) {
  // A main window failure ends setup with that error before the coordinator is registered.
  windows_->fail_creation("main", "no display");
  auto failed = setup();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("no display"), std::string::npos);
  EXPECT_FALSE(state_.try_get<pipeline::TranscriptionCoordinator>());
}

TEST_F(CoreSetup, TrayFailureIsFatal) {
  // The tray comes before the overlay, so a tray failure also means no overlay window.
  tray_fails_ = true;
  auto failed = setup();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("failed to resolve"), std::string::npos);
  EXPECT_FALSE(windows_->get("recording_overlay"));
}

TEST_F(CoreSetup, OverlayWindowThatCannotBeBuiltIsLoggedAndSkipped) {
  // An overlay that cannot be built is logged and skipped; setup still succeeds.
  windows_->fail_creation("recording_overlay", "no RGBA visual");
  log::Capture capture;
  ASSERT_TRUE(setup().ok());
  EXPECT_TRUE(logged(capture, "Failed to create recording overlay window: no RGBA visual"));
}

// --- Window events and the main window -------------------------------------

TEST_F(CoreSetup, CloseRequestsHideEveryWindowAndThemeChangesResetTheTray) {
  ASSERT_TRUE(setup().ok());
  for (const char* label : {"main", "recording_overlay"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(windows_->fake(label)->show().ok());
    // A close request returns true and only hides the window; the window object still exists.
    EXPECT_TRUE(windows_->request_close(label));
    ASSERT_TRUE(windows_->fake(label));
    EXPECT_FALSE(windows_->fake(label)->is_visible());
  }
  log::Capture capture;
  // Only the icon changes made by the theme change are counted; the last one must reset the icon
  // to Idle.
  tray_->changes.clear();
  windows_->change_theme(platform::Theme::Dark);
  EXPECT_TRUE(logged(capture, "Theme changed to: Dark"));
  ASSERT_FALSE(tray_->changes.empty());
  EXPECT_EQ(tray_->changes.back(), pipeline::TrayIconState::Idle);
}

TEST_F(CoreSetup, ShowMainWindowRestoresShowsAndFocuses) {
  seed([](settings::AppSettings& s) { s.start_hidden = true; });
  ASSERT_TRUE(setup().ok());
  // The window is minimized first, so the last three operations must be unminimize, show and
  // focus, in that order.
  main()->minimize();
  app::show_main_window(state_);
  EXPECT_TRUE(main()->is_visible());
  EXPECT_TRUE(main()->focused());
  auto ops = main()->operations();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
            (std::vector<std::string>{"unminimize", "show", "focus"}));

  // From a worker: posted, done when the main thread runs it.
  std::thread([this] { app::show_main_window(state_); }).join();
  EXPECT_GT(loop_->run_pending(), 0u);

  log::Capture capture;
  // Each failing step is logged, and the later steps are still tried, so all three messages
  // appear.
  main()->fail_operations(true);
  app::show_main_window(state_);
  for (const char* line : {"Failed to unminimize webview window: ", "Failed to show webview window: ",
                           "Failed to focus webview window: "})
    EXPECT_TRUE(logged(capture, line)) << line;
}

// With only the overlay registered, the log line lists the open window labels.
TEST(ShowMainWindow, MissingWindowLogsTheOpenLabels) {
  auto loop = std::make_shared<platform::ManualMainLoop>();
  auto windows = std::make_shared<FakeWindows>(loop);
  platform::WindowConfig overlay;
  overlay.label = "recording_overlay";
  ASSERT_TRUE(windows->create(overlay).ok());
  platform::AppState state;
  state.manage<platform::Windows>(windows);
  state.manage<platform::MainLoop>(loop);
  log::Capture capture;
  app::show_main_window(state);
  EXPECT_TRUE(logged(capture, "Main window not found. Webview labels: [\"recording_overlay\"]"));
}

// After the windows double and the window leave scope, the job still queued must not keep the
// window alive.
TEST(FakeWindowJobs, AJobLeftInTheLoopKeepsNoWindowAlive) {
  // The overlay's delayed hide reaches the window from a worker; the loop
  // may never run that job (a test's loop, or the program leaving).
  auto loop = std::make_shared<platform::ManualMainLoop>();
  std::weak_ptr<platform::Window> watched;
  {
    auto windows = std::make_shared<FakeWindows>(loop);
    platform::WindowConfig overlay;
    overlay.label = "recording_overlay";
    auto window = windows->create(overlay);
    ASSERT_TRUE(window.ok());
    watched = *window;
    // hide from a worker thread posts a job to the loop instead of running it.
    std::thread([w = *window] { (void)w->hide(); }).join();
  }
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(loop->run_pending(), 1u);  // the job finds no window and does nothing
}

// --- The way out -------------------------------------------------------------

TEST_F(CoreSetup, ShutDownLiftsOurMuteAndWritesTheLastSetting) {
  seed([](settings::AppSettings& s) {
    s.mute_while_recording = true;
    s.audio_feedback = false;
    s.always_on_microphone = true;
  });
  // One microphone device is added so that recording can start on this host.
  auto host = std::make_shared<platform::fake::FakeAudioHost>();
  platform::fake::FakeDeviceSpec microphone;
  microphone.ranges = platform::fake::ranges_at(48000, 1);
  host->add_device(microphone);
  auto desktop = layers();
  desktop.audio_host = host;
  core_ = std::make_unique<app::Core>(paths_, std::move(desktop), loop_, state_);
  ASSERT_TRUE(core_->setup_app({}).ok());

  auto recorder = state_.require<audio::AudioRecordingManager>();
  ASSERT_TRUE(recorder->start_recording_with_feedback("transcribe").ok());
  // Muting happens off the test thread, so the test waits for it.
  ASSERT_TRUE(eventually([&] { return mute_->is_muted("speakers"); }));

  auto store = state_.require<platform::Store>();
  // This change is made after setup; shut_down must write it to the settings file.
  settings::update_settings(*store, [](settings::AppSettings& s) { s.selected_language = "pt"; });
  core_->shut_down();

  // shut_down lifts the speaker mute it set and stops the recording.
  EXPECT_FALSE(mute_->is_muted("speakers"));
  EXPECT_FALSE(recorder->is_recording());
  std::ifstream file(*paths_.app_data_dir() / "settings_store.json");
  auto stored = nlohmann::json::parse(file);
  EXPECT_EQ(stored["settings"]["selected_language"], "pt");
}

}  // namespace
