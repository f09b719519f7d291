// The retention clean-up: which unstarred entries go, with their recordings.
#include <gtest/gtest.h>

#include <set>

#include "history_fixture.h"
#include "util/log.h"

namespace murmel::history::testing {
namespace {

using settings::RecordingRetentionPeriod;

// A Row describes one history entry to insert. Starred rows (saved) appear in every expected kept
// set.
struct Row {
  std::string name;
  std::int64_t age;  // seconds before now
  bool saved = false;
};

// A RuleCase is one retention setting, the rows present before clean-up, and the bare names that
// must survive as rows and as .wav/.m4a pairs. PrintTo prints only the label, so a failure names
// the case instead of dumping its vectors.
struct RuleCase {
  const char* label;
  RecordingRetentionPeriod period;
  std::uint64_t limit;
  std::vector<Row> rows;
  std::set<std::string> kept;
  friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }
};

constexpr std::int64_t kDay = 86400;

// Builds the shared fixture rows: p1 to p7 are 10 to 70 seconds old, so p1 is the newest. s1 to s3
// are starred and over 1000 days old. The count limit therefore applies to unstarred rows from
// newest to oldest, and the starred rows never count toward it.
std::vector<Row> seven_plain_three_starred() {
  std::vector<Row> rows;
  for (int i = 1; i <= 7; ++i) rows.push_back({"p" + std::to_string(i), i * 10});
  for (int i = 1; i <= 3; ++i) rows.push_back({"s" + std::to_string(i), 1000 * kDay + i, true});
  return rows;
}

const std::set<std::string> kStarred = {"s1", "s2", "s3"};
// Takes the set by value and adds s1–s3, so each case lists only the unstarred names it expects to
// keep.
std::set<std::string> with_starred(std::set<std::string> names) {
  names.insert(kStarred.begin(), kStarred.end());
  return names;
}

class RetentionRuleTest : public HistoryFixture, public ::testing::WithParamInterface<RuleCase> {};

// Each case gets a fresh fixture. Every row gets both a .wav and an .m4a file, so a row the rule
// keeps must keep both files and a row it removes must lose both.
TEST_P(RetentionRuleTest, KeepsWhatTheRuleAllows) {
  const auto& c = GetParam();
  history();
  for (const auto& row : c.rows) {
    // The row's timestamp is kNow minus its age. A row with age 0 is therefore stamped exactly at
    // kNow.
    insert_row(row.name + ".wav", kNow - row.age, row.saved);
    write_file(recordings() / (row.name + ".wav"));
    write_file(recordings() / (row.name + ".m4a"));
  }
  set_retention(c.period, c.limit);

  ASSERT_TRUE(history().cleanup_old_entries().ok());

  std::set<std::string> rows, files;
  auto entries = history().list_entries();
  ASSERT_TRUE(entries.ok()) << entries.error();
  // This strips the four-character ".wav" suffix so the stored file names compare directly with
  // the bare names in the case's kept set.
  for (const auto& e : *entries) rows.insert(e.file_name.substr(0, e.file_name.size() - 4));
  for (const auto& f : fs::directory_iterator(recordings())) files.insert(f.path().filename().string());
  std::set<std::string> expected_files;
  for (const auto& k : c.kept) expected_files.insert({k + ".wav", k + ".m4a"});
  EXPECT_EQ(rows, c.kept);
  EXPECT_EQ(files, expected_files);
  // This runs after the clean-up has already deleted rows. An empty event list means
  // cleanup_old_entries itself never emits "history-updated".
  EXPECT_TRUE(events->names().empty());  // the clean-up itself sends nothing
}

// Each case is named after its label, so labels must stay unique and usable as test names. The
// period cases pin the cut-off on both sides: 259200 is 3 × 86400, 1209600 is 14 × 86400 and
// 7776000 is 90 × 86400. A row exactly that old is kept and one a second older is removed.
// LimitFive removes p6 and p7 (60 and 70 s old) and keeps p1–p5. The starred rows are kept in
// every case, however old.
INSTANTIATE_TEST_SUITE_P(
    Rules, RetentionRuleTest,
    ::testing::Values(
        RuleCase{"Never", RecordingRetentionPeriod::Never, 0, {{"old", 1000 * kDay}, {"new", 0}}, {"old", "new"}},
        RuleCase{"LimitFive", RecordingRetentionPeriod::PreserveLimit, 5, seven_plain_three_starred(),
                 with_starred({"p1", "p2", "p3", "p4", "p5"})},
        RuleCase{"LimitZero", RecordingRetentionPeriod::PreserveLimit, 0, seven_plain_three_starred(), kStarred},
        RuleCase{"LimitSeven", RecordingRetentionPeriod::PreserveLimit, 7, seven_plain_three_starred(),
                 with_starred({"p1", "p2", "p3", "p4", "p5", "p6", "p7"})},
        RuleCase{"Days3", RecordingRetentionPeriod::Days3, 0,
                 {{"edge", 259200}, {"older", 259201}, {"starred", 259201, true}, {"new", 0}},
                 {"edge", "starred", "new"}},
        RuleCase{"Weeks2", RecordingRetentionPeriod::Weeks2, 0, {{"edge", 1209600}, {"older", 1209601}, {"d3", 4 * kDay}},
                 {"edge", "d3"}},
        RuleCase{"Months3", RecordingRetentionPeriod::Months3, 0,
                 {{"edge", 7776000}, {"older", 7776001}, {"w3", 21 * kDay}}, {"edge", "w3"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Three rows go in and the limit keeps only the newest one, new.wav, which has no file at all.
// gone.wav has only its M4A on disk, and here.wav has only its WAV.
TEST_F(HistoryFixture, CountLoggedIsTheRecordingsRemoved) {
  history();
  insert_row("gone.wav", kNow - 30);  // its WAV was deleted by hand, its M4A is still there
  write_file(recordings() / "gone.m4a");
  insert_row("here.wav", kNow - 20);
  write_file(recordings() / "here.wav");
  insert_row("new.wav", kNow - 10);
  set_retention(RecordingRetentionPeriod::PreserveLimit, 1);
  log::Capture capture;

  ASSERT_TRUE(history().cleanup_old_entries().ok());

  EXPECT_EQ(row_count(), 1);
  EXPECT_FALSE(fs::exists(recordings() / "gone.m4a"));
  // Two rows are removed, yet the logged count is 1. The count follows the WAV files actually
  // deleted, and only here.wav had one.
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Cleaned up 1 old history entries by count"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Deleted old WAV file: here.wav"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Deleted M4A file: \"" + (recordings() / "gone.m4a").string() + "\""));
  EXPECT_FALSE(capture.contains(spdlog::level::err, "Failed"));
}

// The period rule is applied even though the limit field is 5, which would have kept the row. The
// four-day-old row goes, and the log uses the period wording rather than the count wording.
TEST_F(HistoryFixture, PeriodRuleLogsItsOwnCount) {
  history();
  insert_row("old.wav", kNow - 4 * kDay);
  write_file(recordings() / "old.wav");
  set_retention(RecordingRetentionPeriod::Days3, 5);
  log::Capture capture;
  ASSERT_TRUE(history().cleanup_old_entries().ok());
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Cleaned up 1 old history entries based on retention period"));
}

// Replacing the database file with a directory makes any attempt to open it fail. Never still
// returns ok, which shows it finishes without opening the database. PreserveLimit then fails with
// SQLite's open error.
TEST_F(HistoryFixture, NeverDoesNotTouchTheDatabase) {
  history();
  fs::remove(db_path());
  fs::create_directories(db_path());  // any opening would now fail
  set_retention(RecordingRetentionPeriod::Never, 0);
  EXPECT_TRUE(history().cleanup_old_entries().ok());
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);
  auto status = history().cleanup_old_entries();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "unable to open database file");
}

// The WAV path is a non-empty directory, so deleting it fails with the system's "Directory not
// empty" text. That error is logged, and the row and the M4A are removed anyway. No "Cleaned up"
// line appears because no WAV was counted as deleted.
TEST_F(HistoryFixture, RecordingThatCannotBeRemovedIsLoggedAndTheRowStillGoes) {
  history();
  insert_row("stuck.wav", kNow - 10);
  fs::create_directories(recordings() / "stuck.wav" / "inside");  // not removable as a file
  write_file(recordings() / "stuck.m4a");
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);
  log::Capture capture;

  ASSERT_TRUE(history().cleanup_old_entries().ok());

  EXPECT_EQ(row_count(), 0);
  EXPECT_FALSE(fs::exists(recordings() / "stuck.m4a"));
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to delete WAV file stuck.wav: Directory not empty"));
  EXPECT_FALSE(capture.contains("Cleaned up"));
}

TEST_F(HistoryFixture, RowAlreadyDeletedByAnotherTaskLeavesItsFilesAlone) {
  // Another clean-up removed the row first; the files now belong to a newer
  // entry that was given the same name.
  history();
  const std::int64_t id = insert_row("reused.wav", kNow - 10);
  // The row is deleted behind the manager's back first. The call below then finds no row to delete
  // for this id.
  exec_sql(db_path(), "DELETE FROM transcription_history WHERE id = " + std::to_string(id));
  write_file(recordings() / "reused.wav");
  write_file(recordings() / "reused.m4a");

  // It reports zero entries removed and leaves both files in place. Files are removed only for
  // rows this call itself deleted, so a newer entry reusing the name keeps its recording.
  auto removed = history().delete_entries_and_files({{id, "reused.wav"}});

  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, 0u);
  EXPECT_TRUE(fs::exists(recordings() / "reused.wav"));
  EXPECT_TRUE(fs::exists(recordings() / "reused.m4a"));
}

}  // namespace
}  // namespace murmel::history::testing
