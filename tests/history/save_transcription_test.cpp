// Saving a dictation: recording, M4A copy, row, clean-up and event.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "history_fixture.h"
#include "util/log.h"

namespace murmel::history::testing {
namespace {

using settings::RecordingRetentionPeriod;

// Retention defaults to Never, so saves run no deletions unless a test changes the setting.
class SaveTest : public HistoryFixture {
 protected:
  SaveTest() { set_retention(RecordingRetentionPeriod::Never, 5); }
  // Kept as a member so UTC is in force for the whole test. This makes the stored titles
  // independent of the machine's zone.
  ScopedTimeZone utc{"UTC0"};
};

TEST_F(SaveTest, StoresRecordingCopyAndRowThenTellsTheFrontEnd) {
  log::Capture capture;
  // Two samples with text and a translation-like second text. The fourth argument is left empty.
  auto saved = history().save_transcription({0.5f, -0.5f}, "Paciente estável.", std::string("病人稳定"), std::nullopt);

  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string name = "murmel-" + std::to_string(kNow) + ".wav";
  EXPECT_EQ(*saved, name);
  // 48 bytes is the 44-byte header plus 2 samples × 2 bytes.
  EXPECT_EQ(fs::file_size(recordings() / name), 48u);
  EXPECT_TRUE(fs::exists(recordings() / ("murmel-" + std::to_string(kNow) + ".m4a")));
  // The exporter was asked exactly once, with the WAV just written. The M4A checked above comes
  // from that conversion.
  EXPECT_EQ(exporter->converted(), std::vector<fs::path>{recordings() / name});

  auto entries = history().list_entries();
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  const HistoryEntry expected{(*entries)[0].id,  name, kNow, false, "January  1, 2026 - 12:00AM", "Paciente estável.",
                              "病人稳定", std::nullopt};
  EXPECT_EQ((*entries)[0], expected);

  ASSERT_EQ(events->names(), std::vector<std::string>{"history-updated"});
  // The event carries no payload; the front end is only told to reload.
  EXPECT_TRUE(events->payloads("history-updated")[0].is_null());
  EXPECT_TRUE(capture.contains(spdlog::level::info, "M4A conversion complete: \"" +
                                                        (recordings() / ("murmel-" + std::to_string(kNow) + ".m4a")).string() + "\""));
  // Patient text never reaches the log.
  EXPECT_FALSE(capture.contains("Paciente"));
}

// Even with no samples, the save writes a 44-byte header-only WAV and stores a row.
TEST_F(SaveTest, EmptyRecordingStillGetsAHeaderAndARow) {
  auto saved = history().save_transcription({}, "x", std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(fs::file_size(recordings() / *saved), 44u);
  EXPECT_EQ(row_count(), 1);
}

TEST_F(SaveTest, SavesInOneSecondKeepTheirOwnRecordings) {
  // Two overlapping history tasks, then a third in the same second.
  std::vector<float> a(1600, 0.25f), b(3200, -0.25f), c(10, 0.0f);
  // Both results start as failures. A thread that never assigned its result would therefore fail
  // the assertions below.
  util::Result<std::string> first = util::fail(""), second = util::fail("");
  HistoryManager& shared = history();
  {
    // The two jthreads join at the end of the enclosing block, so both saves have finished before
    // the third one starts.
    std::jthread t1([&] { first = shared.save_transcription(a, "a", std::nullopt, std::nullopt); });
    std::jthread t2([&] { second = shared.save_transcription(b, "b", std::nullopt, std::nullopt); });
  }
  auto third = history().save_transcription(c, "c", std::nullopt, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(third.ok()) << third.error();

  const std::string s = std::to_string(kNow);
  // Which thread got the plain name and which got "-1" is not fixed, so the two names are compared
  // as a set. Sizes tell them apart: 1600 samples give 3200 data bytes and 3200 samples give 6400.
  std::set<std::string> names = {*first, *second};
  EXPECT_EQ(names, (std::set<std::string>{"murmel-" + s + ".wav", "murmel-" + s + "-1.wav"}));
  // Within the same clock second, the suffix keeps counting: the third save gets "-2".
  EXPECT_EQ(*third, "murmel-" + s + "-2.wav");
  EXPECT_EQ(fs::file_size(recordings() / *first), 44u + 3200u);
  EXPECT_EQ(fs::file_size(recordings() / *second), 44u + 6400u);
  EXPECT_TRUE(fs::exists(recordings() / ("murmel-" + s + "-2.m4a")));
  EXPECT_EQ(query_text(db_path(), "SELECT COUNT(DISTINCT file_name) FROM transcription_history"), "3");

  // Once the clock moves one second on, the name is plain again with no suffix.
  clock->advance(std::chrono::seconds(1));
  auto next = history().save_transcription(c, "d", std::nullopt, std::nullopt);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(*next, "murmel-" + std::to_string(kNow + 1) + ".wav");
}

TEST_F(SaveTest, NameFreedByADeletionIsNotGivenOutAgainInThatSecond) {
  // With a limit of zero, each save's own clean-up deletes the entry and files it just made.
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);  // each save removes its own entry
  auto first = history().save_transcription({0.1f}, "a", std::nullopt, std::nullopt);
  auto second = history().save_transcription({0.1f}, "b", std::nullopt, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*first, "murmel-" + std::to_string(kNow) + ".wav");
  // The second save still gets "-1", even though the first save's name was freed by its own
  // clean-up. A name is not handed out twice within one second.
  EXPECT_EQ(*second, "murmel-" + std::to_string(kNow) + "-1.wav");
}

TEST_F(SaveTest, FailedM4aCopyStillSavesTheRow) {
  // The conversion failure is only logged at debug level. The row is still stored and the event
  // still sent.
  exporter->fail_conversion("Failed to open WAV: broken");
  log::Capture capture;
  auto saved = history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(row_count(), 1);
  EXPECT_EQ(events->count("history-updated"), 1u);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "M4A conversion skipped or failed: Failed to open WAV: broken"));
}

TEST_F(SaveTest, RecordingsFolderRemovedMeanwhileIsCreatedAgain) {
  ASSERT_TRUE(history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt).ok());
  // The recordings folder is removed between saves, and the second save recreates it. The clock is
  // advanced so the second name is a fresh plain one.
  fs::remove_all(recordings());
  clock->advance(std::chrono::seconds(1));
  auto saved = history().save_transcription({0.2f}, "y", std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(fs::exists(recordings() / *saved));
  EXPECT_EQ(row_count(), 2);
}

// The clean-up removes the new row and both of its files. The save still returns the name and
// emits one event.
TEST_F(SaveTest, LimitZeroRemovesTheNewEntryYetReturnsItsName) {
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);
  auto saved = history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, "murmel-" + std::to_string(kNow) + ".wav");
  EXPECT_EQ(row_count(), 0);
  EXPECT_TRUE(fs::is_empty(recordings()));
  EXPECT_EQ(events->count("history-updated"), 1u);
}

TEST_F(SaveTest, RecordingThatCannotBeWrittenStoresNothing) {
  history();
  fs::remove_all(recordings());
  // A regular file now sits at the folder's path. Creating the WAV then fails with the system's
  // "Not a directory" text, before any row or event.
  write_file(recordings());  // a file where the folder should be
  auto saved = history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to create WAV file \"" + (recordings() / ("murmel-" + std::to_string(kNow) + ".wav")).string() +
                               "\": Not a directory");
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(events->count("history-updated"), 0u);
}

TEST_F(SaveTest, FailedInsertKeepsTheRecordingButSendsNoEvent) {
  history();
  // Dropping the table makes the insert fail with SQLite's message. The WAV already written stays
  // on disk, and no event is sent.
  exec_sql(db_path(), "DROP TABLE transcription_history");
  auto saved = history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "no such table: transcription_history");
  EXPECT_TRUE(fs::exists(recordings() / ("murmel-" + std::to_string(kNow) + ".wav")));
  EXPECT_EQ(events->count("history-updated"), 0u);
}

TEST_F(SaveTest, FailedCleanUpKeepsTheRowButSendsNoEvent) {
  history();
  set_retention(RecordingRetentionPeriod::PreserveLimit, 5);
  // A row the clean-up cannot read.
  exec_sql(db_path(), "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text) "
                      "VALUES (x'00ff', 1, 0, 't', 'x')");
  auto saved = history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Invalid column type BLOB for column file_name");
  // Two rows remain: the bad row and the new one. The insert went through and only the clean-up
  // failed, and the failure suppresses the event.
  EXPECT_EQ(row_count(), 2);
  EXPECT_EQ(events->count("history-updated"), 0u);
}

TEST_F(SaveTest, FailedEmitIsLoggedAndTheSaveSucceeds) {
  // A failing emit is logged as an error, but the save still reports success.
  events->fail_with("window gone");
  log::Capture capture;
  EXPECT_TRUE(history().save_transcription({0.1f}, "x", std::nullopt, std::nullopt).ok());
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to emit history-updated event: window gone"));
}

}  // namespace
}  // namespace murmel::history::testing
