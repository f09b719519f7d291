// The history commands of the front end, with their exact texts.
#include "history/history_commands.h"

#include <gtest/gtest.h>

#include "history_fixture.h"
#include "util/log.h"

namespace murmel::history::testing {
namespace {

using settings::RecordingRetentionPeriod;

class CommandsTest : public HistoryFixture {
 protected:
  // Creating the manager here builds the database and its table, so the rows each test writes
  // through exec_sql have a table to go into.
  CommandsTest() { history(); }
};

TEST_F(CommandsTest, ListsNewestFirstInTheFrontEndsForm) {
  // An empty table gives an ok, empty list, not an error.
  auto empty = get_history_entries(history());
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->empty());

  insert_row("murmel-100.wav", 100);
  insert_row("murmel-300.wav", 300, true);
  // Written by hand to store saved as 5 and fill every optional column. Ids follow insertion order
  // (100 → 1, 300 → 2, 200 → 3), so the newest-first order puts id 3 in the middle.
  exec_sql(db_path(), "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
                      "post_processed_text, post_process_prompt) VALUES ('murmel-200.wav', 200, 5, 't', 'b', 'c', 'd')");

  auto entries = get_history_entries(history());
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].timestamp, 300);
  EXPECT_EQ((*entries)[1].timestamp, 200);
  EXPECT_EQ((*entries)[2].timestamp, 100);
  EXPECT_TRUE((*entries)[1].saved);  // 5 reads as true
  EXPECT_FALSE((*entries)[2].saved);
  // The exact dump fixes the front end's key order, and shows that an unset optional column
  // becomes null rather than being left out.
  EXPECT_EQ(to_json((*entries)[1]).dump(),
            R"({"id":3,"file_name":"murmel-200.wav","timestamp":200,"saved":true,"title":"t",)"
            R"("transcription_text":"b","post_processed_text":"c","post_process_prompt":"d"})");
  EXPECT_EQ(to_json((*entries)[2]).dump(),
            R"({"id":1,"file_name":"murmel-100.wav","timestamp":100,"saved":false,"title":"title",)"
            R"("transcription_text":"texto","post_processed_text":null,"post_process_prompt":null})");
}

TEST_F(CommandsTest, RowThatCannotBeReadFailsTheList) {
  struct Case {
    const char* values;
    const char* error;
  };
  // Each row is stored by SQLite without complaint but cannot be read as an entry. One bad row
  // fails the whole list, and the message names the column and the type found there.
  const Case cases[] = {
      {"'a.wav', 1, 'yes', 't', 'x', NULL", "Invalid column type TEXT for column saved"},
      {"'a.wav', 1, 0, 't', 'x', x'07'", "Invalid column type BLOB for column post_processed_text"},
      {"'a.wav', 1, 0, 't', CAST(x'c328' AS TEXT), NULL", "Invalid UTF-8 in column transcription_text"},
      {"'a.wav', 1.5, 0, 't', 'x', NULL", "Invalid column type REAL for column timestamp"},
  };
  for (const auto& c : cases) {
    // The table is emptied first, so each case's row is the only one read.
    exec_sql(db_path(), "DELETE FROM transcription_history");
    exec_sql(db_path(), std::string("INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                                    "transcription_text, post_processed_text) VALUES (") + c.values + ")");
    auto entries = get_history_entries(history());
    ASSERT_FALSE(entries.ok()) << c.values;
    EXPECT_EQ(entries.error(), c.error);
  }
}

// Each successful flip sends one history-updated event and logs the new value. An unknown id fails
// with the database's no-row message and sends nothing, so the count stays at 2.
TEST_F(CommandsTest, ToggleFlipsTheStarAndAnnouncesEachChange) {
  const auto id = insert_row("a.wav", 1);
  log::Capture capture;
  ASSERT_TRUE(toggle_history_entry_saved(history(), id).ok());
  EXPECT_EQ(query_text(db_path(), "SELECT saved FROM transcription_history"), "1");
  ASSERT_TRUE(toggle_history_entry_saved(history(), id).ok());
  EXPECT_EQ(query_text(db_path(), "SELECT saved FROM transcription_history"), "0");
  EXPECT_EQ(events->count("history-updated"), 2u);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Toggled saved status for entry " + std::to_string(id) + ": true"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Toggled saved status for entry " + std::to_string(id) + ": false"));

  auto missing = toggle_history_entry_saved(history(), 999);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Query returned no rows");
  EXPECT_EQ(events->count("history-updated"), 2u);
}

// The path is built from the recordings folder and the name alone; no file is needed.
TEST_F(CommandsTest, AudioFilePathNeedNotExist) {
  auto path = get_audio_file_path(history(), "murmel-1.wav");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (recordings() / "murmel-1.wav").string());
}

// A fixture test without CommandsTest, so no manager is made over the default folder. Creating one
// over the odd folder succeeds; only turning the path into a string is refused.
TEST_F(HistoryFixture, AudioFilePathThatIsNotUnicodeIsRefused) {
  FixedPaths odd(paths.root() / "dados\xff");  // a folder name that is not UTF-8
  auto made = HistoryManager::create(odd, portable, {store, events, clock, exporter});
  ASSERT_TRUE(made.ok()) << made.error();
  auto path = get_audio_file_path(**made, "murmel-1.wav");
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "Invalid file path");
}

TEST_F(CommandsTest, DeleteRemovesRecordingsAndRow) {
  const auto id = insert_row("a.wav", 1);
  const auto other = insert_row("b.wav", 2);
  // Both the .wav and the .m4a beside it belong to the entry and are removed with it.
  write_file(recordings() / "a.wav");
  write_file(recordings() / "a.m4a");
  log::Capture capture;

  ASSERT_TRUE(delete_history_entry(history(), id).ok());

  EXPECT_FALSE(fs::exists(recordings() / "a.wav"));
  EXPECT_FALSE(fs::exists(recordings() / "a.m4a"));
  EXPECT_EQ(query_text(db_path(), "SELECT id FROM transcription_history"), std::to_string(other));
  EXPECT_EQ(events->count("history-updated"), 1u);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Deleted history entry with id: " + std::to_string(id)));
}

// Neither an unknown id nor a row whose files are already gone is an error. Each call still sends
// history-updated and logs the id, and no failure is logged.
TEST_F(CommandsTest, DeleteOfUnknownIdOrGoneFilesStillSucceedsQuietly) {
  const auto id = insert_row("gone.wav", 1);
  log::Capture capture;
  ASSERT_TRUE(delete_history_entry(history(), 12345).ok());
  ASSERT_TRUE(delete_history_entry(history(), id).ok());
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(events->count("history-updated"), 2u);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Deleted history entry with id: 12345"));
  EXPECT_FALSE(capture.contains(spdlog::level::err, "Failed"));
}

TEST_F(CommandsTest, DeleteGoesOnWhenTheRecordingCannotBeRemoved) {
  const auto id = insert_row("stuck.wav", 1);
  // A non-empty folder named like the recording makes its removal fail. The error is logged, and
  // the .m4a and the row are still removed.
  fs::create_directories(recordings() / "stuck.wav" / "inside");
  write_file(recordings() / "stuck.m4a");
  log::Capture capture;

  ASSERT_TRUE(delete_history_entry(history(), id).ok());

  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to delete audio file stuck.wav: Directory not empty"));
  EXPECT_FALSE(fs::exists(recordings() / "stuck.m4a"));
  EXPECT_EQ(row_count(), 0);
}

TEST_F(CommandsTest, HistoryLimitIsStoredThenApplied) {
  // Under PreserveLimit, a new limit of 0 removes every row and its recording, and the pruning
  // sends no event.
  set_retention(RecordingRetentionPeriod::PreserveLimit, 5);
  insert_row("a.wav", 1);
  write_file(recordings() / "a.wav");

  ASSERT_TRUE(update_history_limit(history(), 0).ok());

  EXPECT_EQ(settings::get_settings(*store).history_limit, 0u);
  EXPECT_EQ(row_count(), 0);
  EXPECT_FALSE(fs::exists(recordings() / "a.wav"));
  EXPECT_TRUE(events->names().empty());  // pruning by a setting sends no event
}

TEST_F(CommandsTest, FailedCleanUpAfterANewLimitKeepsTheLimit) {
  // Putting a folder where the database file should be makes the clean-up fail. The limit is still
  // stored, so the setting is written before the clean-up runs and is not undone.
  set_retention(RecordingRetentionPeriod::PreserveLimit, 5);
  fs::remove(db_path());
  fs::create_directories(db_path());
  auto status = update_history_limit(history(), 2);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "unable to open database file");
  EXPECT_EQ(settings::get_settings(*store).history_limit, 2u);
}

TEST_F(CommandsTest, RetentionPeriodTextsAreExact) {
  struct Case {
    const char* text;
    std::optional<RecordingRetentionPeriod> stored;  // none: refused
  };
  // Only the exact lower-case texts are accepted. A different case, a different separator, an
  // empty text or a trailing space is refused, and the stored period is kept.
  const Case cases[] = {
      {"never", RecordingRetentionPeriod::Never},     {"preserve_limit", RecordingRetentionPeriod::PreserveLimit},
      {"days3", RecordingRetentionPeriod::Days3},     {"weeks2", RecordingRetentionPeriod::Weeks2},
      {"months3", RecordingRetentionPeriod::Months3}, {"Days3", std::nullopt},
      {"days_3", std::nullopt},                       {"", std::nullopt},
      {"never ", std::nullopt},
  };
  for (const auto& c : cases) {
    // Reset before each case, so a refused text can be shown to leave Never in place.
    set_retention(RecordingRetentionPeriod::Never, 5);
    auto status = update_recording_retention_period(history(), c.text);
    const auto now = settings::get_settings(*store).recording_retention_period;
    if (c.stored) {
      EXPECT_TRUE(status.ok()) << c.text;
      EXPECT_EQ(now, *c.stored) << c.text;
    } else {
      ASSERT_FALSE(status.ok()) << c.text;
      EXPECT_EQ(status.error(), std::string("Invalid retention period: ") + c.text);
      EXPECT_EQ(now, RecordingRetentionPeriod::Never) << c.text;
    }
  }
}

TEST_F(CommandsTest, NewPeriodPrunesAtOnce) {
  set_retention(RecordingRetentionPeriod::Never, 5);
  // With the clock at kNow, this row is 4 days old, beyond days3, so changing the setting prunes
  // it at once while the row from kNow stays.
  insert_row("old.wav", kNow - 4 * 86400);
  insert_row("new.wav", kNow);
  ASSERT_TRUE(update_recording_retention_period(history(), "days3").ok());
  EXPECT_EQ(query_text(db_path(), "SELECT file_name FROM transcription_history"), "new.wav");
}

// When both recordings exist, the .m4a goes to the clipboard; otherwise the .wav is used. When
// neither exists, the command fails naming the file, and an exporter failure comes back with the
// exporter's own message.
TEST_F(CommandsTest, CopyPrefersTheM4aCopy) {
  write_file(recordings() / "both.wav");
  write_file(recordings() / "both.m4a");
  write_file(recordings() / "only.wav");

  ASSERT_TRUE(copy_audio_file_to_clipboard(history(), "both.wav").ok());
  EXPECT_EQ(exporter->clipboard(), recordings() / "both.m4a");
  ASSERT_TRUE(copy_audio_file_to_clipboard(history(), "only.wav").ok());
  EXPECT_EQ(exporter->clipboard(), recordings() / "only.wav");

  auto missing = copy_audio_file_to_clipboard(history(), "none.wav");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Audio file not found: none.wav");

  exporter->fail_clipboard("OpenClipboard failed: busy");
  auto busy = copy_audio_file_to_clipboard(history(), "only.wav");
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "OpenClipboard failed: busy");
}

TEST_F(CommandsTest, DatabaseErrorsReachTheCaller) {
  const auto id = insert_row("a.wav", 1);
  // Replacing the file with a folder makes every open fail. Each command returns SQLite's message
  // unchanged, and none sends an event.
  fs::remove(db_path());
  fs::create_directories(db_path());
  for (const auto& error : {get_history_entries(history()).error(), toggle_history_entry_saved(history(), id).error(),
                            delete_history_entry(history(), id).error()})
    EXPECT_EQ(error, "unable to open database file");
  EXPECT_TRUE(events->names().empty());
}

}  // namespace
}  // namespace murmel::history::testing
