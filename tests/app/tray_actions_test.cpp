// What each tray item does, clicked on the fake tray over the real managers,
// the real history database and the fake clipboard.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "app/tray/tray_actions.h"
#include "commands/shell_services.h"
#include "tray_fixture.h"
#include "util/log.h"

namespace murmel::app::testing {
namespace {

using pipeline::TrayIconState;

// Writes a history row straight into the database the app opened. The file name comes from the
// timestamp, so 300 gives "murmel-300.wav", and a null post_processed is stored as SQL NULL. The
// ASSERTs return only from this helper.
void insert_row(const fs::path& db_path, std::int64_t timestamp, const std::string& text,
                const char* post_processed) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                               "transcription_text, post_processed_text) VALUES (?1, ?2, 0, 't', ?3, ?4)",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  const std::string file = "murmel-" + std::to_string(timestamp) + ".wav";
  // SQLITE_TRANSIENT makes SQLite copy each string before the call returns.
  sqlite3_bind_text(stmt, 1, file.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 2, timestamp);
  sqlite3_bind_text(stmt, 3, text.c_str(), -1, SQLITE_TRANSIENT);
  if (post_processed) {
    sqlite3_bind_text(stmt, 4, post_processed, -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(stmt, 4);
  }
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

class CountingUpdateCheck final : public commands::UpdateCheck {
 public:
  // Counts requests, so the test can see that exactly one reached the registered checker.
  void trigger_update_check() override { ++calls; }
  int calls = 0;
};

TEST_F(TrayTest, QuitEndsTheLoopWithStatusZero) {
  build();
  ASSERT_TRUE(tray_->click("quit"));
  // Lets the work posted by the click run on the loop, which must then have exited with status 0.
  run_main();
  EXPECT_TRUE(loop_->exited());
  EXPECT_EQ(loop_->exit_code(), 0);
}

class CountingMainWindow final : public commands::MainWindow {
 public:
  void show_main_window() override { ++shown; }
  int shown = 0;
};

TEST_F(TrayTest, SettingsShowsTheMainWindow) {
  build();
  auto window = std::make_shared<CountingMainWindow>();
  // Registered after build, so the click finds the window when it fires, not when the menu was
  // made.
  app.manage<commands::MainWindow>(window);
  ASSERT_TRUE(tray_->click("settings"));
  EXPECT_EQ(window->shown, 1);
}

TEST_F(TrayTest, CancelReturnsTheTrayToIdle) {
  build();
  // Starts from the recording state so that the return to idle shows in the icon, the menu size
  // and the log.
  service_->change_tray_icon(TrayIconState::Recording);
  log::Capture capture;
  ASSERT_TRUE(tray_->click("cancel"));
  run_main();
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Operation cancellation completed - returned to idle state"));
  EXPECT_EQ(tray_->icon(), resources() / "tray_idle.png");
  EXPECT_EQ(tray_->menu().entries.size(), 11u);
}

TEST_F(TrayTest, UnloadWithAndWithoutAModel) {
  set([](settings::AppSettings& s) { s.selected_model = "beta"; });
  build();
  log::Capture capture;
  // A menu built while a model was loaded can still deliver the item.
  handle_tray_menu_event(app, "unload_model");
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "No model is currently loaded."));
  EXPECT_FALSE(capture.contains("Model unloaded via tray."));

  ASSERT_TRUE(transcriber_->load_model("beta").ok());
  ASSERT_TRUE(tray_->click("unload_model"));
  EXPECT_FALSE(transcriber_->is_loaded());
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Model unloaded via tray."));
  // Once the model is gone, entry 5 must be shown disabled.
  EXPECT_FALSE(tray_->menu().entries[5].enabled);
}

TEST_F(TrayTest, CopyLastTranscript) {
  build();
  const auto db = history_->db_path();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    spdlog::level::level_enum level;
    std::string line;
    std::optional<std::string> clipboard;
  };
  // The cases run in order against one database and one clipboard, so each starts from what the
  // previous left. Timestamp 300 is newest despite being inserted second, and its post-processed
  // text wins. Row 400 then has no post-processed text, so its transcription is copied. A refused
  // write or a corrupt file logs an error and leaves the previous clipboard text in place.
  const Case cases[] = {
      {"empty history", [] {}, spdlog::level::warn, "No transcription history entries available for tray copy.",
       std::nullopt},
      {"newest row's post-processed text",
       [&] {
         insert_row(db, 100, "older text", nullptr);
         insert_row(db, 300, "raw newest", "processed newest");
         insert_row(db, 200, "middle text", "middle processed");
       },
       spdlog::level::info, "Copied last transcript to clipboard via tray.", "processed newest"},
      {"transcription when nothing was post-processed", [&] { insert_row(db, 400, "paciente estável", nullptr); },
       spdlog::level::info, "Copied last transcript to clipboard via tray.", "paciente estável"},
      {"clipboard refuses", [&] { clipboard_->refuse_next_write("busy"); },
       spdlog::level::err, "Failed to copy last transcript to clipboard: SetClipboardData failed: busy",
       "paciente estável"},
      {"garbage database file",
       [&] {
         std::ofstream garbage(db, std::ios::binary | std::ios::trunc);
         // 4096 bytes of 'x' overwrite the database, so the next fetch fails.
         garbage << std::string(4096, 'x');
       },
       spdlog::level::err, "Failed to fetch last transcription entry: ", "paciente estável"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    log::Capture capture;
    ASSERT_TRUE(tray_->click("copy_last_transcript"));
    EXPECT_TRUE(capture.contains(c.level, c.line));
    auto content = clipboard_->content();
    if (c.clipboard) {
      ASSERT_TRUE(std::holds_alternative<std::string>(content));
      EXPECT_EQ(std::get<std::string>(content), *c.clipboard);
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(content));
    }
    // Patient text stays out of the log.
    for (const auto& record : capture.records()) {
      EXPECT_EQ(record.message.find("processed newest"), std::string::npos);
      EXPECT_EQ(record.message.find("paciente"), std::string::npos);
    }
  }
}

TEST_F(TrayTest, ChoosingTheSelectedModelDoesNothing) {
  set([](settings::AppSettings& s) { s.selected_model = "beta"; });
  build();
  // Kept to show that choosing the already selected model installs no new menu.
  const auto menus = tray_->menus_installed();
  log::Capture capture;
  // Not loaded, and still nothing: the selection is what counts.
  ASSERT_TRUE(tray_->click("model_select:beta"));
  // Waits for the background switch, then drains what it posted to the main loop, before any
  // check.
  service_->wait_for_model_switches();
  run_main();
  EXPECT_EQ(tray_->menus_installed(), menus);
  EXPECT_EQ(loader_->wait_for_loads(0), true);
  EXPECT_FALSE(transcriber_->is_loaded());
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(TrayTest, SwitchingModelsLoadsStoresAndRebuildsTheMenu) {
  set([](settings::AppSettings& s) { s.selected_model = "beta"; });
  build();
  log::Capture capture;
  ASSERT_TRUE(tray_->click("model_select:alpha"));
  service_->wait_for_model_switches();
  run_main();
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Model switched to alpha via tray."));
  EXPECT_EQ(settings::get_settings(*store_).selected_model, "alpha");
  EXPECT_EQ(transcriber_->get_current_model(), "alpha");
  const auto submenu = tray_->menu().entries[4];
  EXPECT_EQ(submenu.label, "alpha");
  // The new selection must carry the only tick among the entries shown, with the old one cleared.
  EXPECT_TRUE(submenu.children[2].checked);
  EXPECT_FALSE(submenu.children[0].checked);
}

TEST_F(TrayTest, TwoQuickSwitchesTheSecondIsRefusedWhileTheFirstLoads) {
  set([](settings::AppSettings& s) { s.selected_model = "beta"; });
  build();
  log::Capture capture;
  // hold() keeps every load blocked, so the first switch stays in progress while the second click
  // arrives.
  loader_->hold();
  ASSERT_TRUE(tray_->click("model_select:alpha"));
  ASSERT_TRUE(loader_->wait_for_loads(1));
  // The handler returned at once; the main thread is free for the second click.
  ASSERT_TRUE(tray_->click("model_select:zeta"));
  // Polls the log for up to about ten seconds (10000 tries, 1 ms apart) rather than checking once.
  ASSERT_TRUE(
      [&] {
        for (int i = 0; i < 10000; ++i) {
          if (capture.contains(spdlog::level::err, "Failed to switch model via tray: Model load already in progress"))
            return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
      }());
  // Releasing lets the first load finish, so alpha, not zeta, ends up selected, stored and shown.
  loader_->release();
  service_->wait_for_model_switches();
  run_main();
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Model switched to alpha via tray."));
  EXPECT_EQ(settings::get_settings(*store_).selected_model, "alpha");
  EXPECT_EQ(tray_->menu().entries[4].label, "alpha");
}

TEST_F(TrayTest, UpdateCheckGoesToTheRegisteredChecker) {
  build();
  log::Capture capture;
  ASSERT_TRUE(tray_->click("check_updates"));
  // With no checker registered, the click only leaves a debug line.
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "No update check is registered"));
  auto checker = std::make_shared<CountingUpdateCheck>();
  app.manage<commands::UpdateCheck>(checker);
  ASSERT_TRUE(tray_->click("check_updates"));
  EXPECT_EQ(checker->calls, 1);
}

TEST_F(TrayTest, OtherIdsDoNothing) {
  build();
  const auto menus = tray_->menus_installed();
  log::Capture capture;
  for (const char* id : {"version", "model_submenu", "Quit", "quit ", "model_select", ""})
    handle_tray_menu_event(app, id);
  run_main();
  EXPECT_FALSE(loop_->exited());
  EXPECT_EQ(tray_->menus_installed(), menus);
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace murmel::app::testing
