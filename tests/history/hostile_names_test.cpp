// File names that would leave the recordings folder: never used to read or
// delete anything, wherever they come from.
#include <gtest/gtest.h>

#include <string_view>

#include "history/history_commands.h"
#include "history/recording_names.h"
#include "history_fixture.h"
#include "util/log.h"

namespace murmel::history::testing {
namespace {

using settings::RecordingRetentionPeriod;
using namespace std::string_view_literals;

// The C library ends a path at a NUL: "..\0" would name the data folder,
// "\0" the recordings folder itself.
const std::vector<std::string> kNulNames = {std::string("..\0", 3), std::string("\0", 1),
                                            std::string("x.wav\0", 6)};

TEST(PlainFileName, Rules) {
  struct Case {
    std::string_view name;
    bool plain;
  };
  const Case cases[] = {
      {"murmel-1.wav", true}, {"a..b.wav", true}, {"...", true},   {"", false},          {".", false},
      {"..", false},          {"../x", false},    {"a/b", false},  {"a\\b", false},      {"C:x.wav", false},
      {"/etc/passwd", false}, {"x/", false},      {"..\0"sv, false}, {"\0"sv, false},   {"x.wav\0"sv, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

class HostileNamesTest : public HistoryFixture {
 protected:
  HostileNamesTest() {
    history();
    // Files a hostile row could point at: beside the recordings folder, far
    // outside it, and in a subfolder of it.
    fs::create_directories(recordings() / "sub");
    planted = {data_dir() / "x", data_dir() / "x.m4a", outside() / "victim.wav", outside() / "victim.m4a",
               recordings() / "sub" / "inner.wav", recordings() / "sub" / "inner.m4a"};
    for (const auto& f : planted) {
      fs::create_directories(f.parent_path());
      write_file(f, "keep");
    }
    names = {"../x", (outside() / "victim.wav").string(), "sub/inner.wav", "..", ".", "..\\x", "C:x"};
  }

  fs::path outside() const { return paths.root() / "elsewhere"; }

  // Every planted file is still there as it was, and nothing else has gone
  // from the folders the names point at.
  void expect_untouched() const {
    for (const auto& f : planted) EXPECT_EQ(read_file(f), "keep") << f;
    EXPECT_TRUE(fs::is_directory(recordings() / "sub"));
    EXPECT_TRUE(fs::exists(db_path()));
  }

  std::vector<fs::path> planted;
  std::vector<std::string> names;
};

TEST_F(HostileNamesTest, CleanUpRemovesTheRowsOnly) {
  for (const auto& name : names) insert_row(name, kNow - 10);
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);
  log::Capture capture;

  ASSERT_TRUE(history().cleanup_old_entries().ok());

  EXPECT_EQ(row_count(), 0);
  expect_untouched();
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "names the recording \"../x\", which is not a plain file name"));
}

TEST_F(HostileNamesTest, DeleteRemovesTheRowOnly) {
  for (const auto& name : names) {
    const auto id = insert_row(name, 1);
    ASSERT_TRUE(delete_history_entry(history(), id).ok()) << name;
    expect_untouched();
  }
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(events->count("history-updated"), names.size());
}

TEST_F(HostileNamesTest, FileCommandsRefuseTheName) {
  names.insert(names.end(), kNulNames.begin(), kNulNames.end());
  for (const auto& name : names) {
    auto path = get_audio_file_path(history(), name);
    ASSERT_FALSE(path.ok()) << name;
    EXPECT_EQ(path.error(), "Invalid file path");
    auto copy = copy_audio_file_to_clipboard(history(), name);
    ASSERT_FALSE(copy.ok()) << name;
    EXPECT_EQ(copy.error(), "Audio file not found: " + name);
  }
  EXPECT_EQ(exporter->clipboard(), std::nullopt);
}

TEST_F(HistoryFixture, RowsNamingAFileWithANulRemoveNoFile) {
  history();
  // No row names it, but "x.wav\0" would reach it.
  write_file(recordings() / "x.wav", "keep");
  const auto insert_nul_names = [&] {
    for (const char* hex : {"2e2e00", "00", "782e77617600"})
      exec_sql(db_path(), std::string("INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                                      "transcription_text) VALUES (CAST(x'") + hex + "' AS TEXT), 1, 0, 't', 'x')");
  };
  set_retention(RecordingRetentionPeriod::PreserveLimit, 0);
  log::Capture capture;

  insert_nul_names();
  ASSERT_TRUE(history().cleanup_old_entries().ok());
  insert_nul_names();
  auto entries = history().list_entries();
  ASSERT_TRUE(entries.ok()) << entries.error();
  for (const auto& entry : *entries) ASSERT_TRUE(delete_history_entry(history(), entry.id).ok());

  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(read_file(recordings() / "x.wav"), "keep");
  EXPECT_TRUE(fs::exists(db_path()));
  EXPECT_FALSE(capture.contains(spdlog::level::err, "Failed"));
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "which is not a plain file name"));
}

}  // namespace
}  // namespace murmel::history::testing
