#pragma once
// A history in a temporary data folder with the real settings store, a
// recording event sink, a manual clock and the scripted exporter. The
// database is reached by tests through the plain SQLite API, independent of
// the code under test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <cstdlib>
#include <ctime>

#include "history/fake/scripted_exporter.h"
#include "history/history_manager.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"
#include "util/clock.h"

namespace murmel::history::testing {

namespace fs = std::filesystem;

// Unix seconds of the manual clock's start.
inline constexpr std::int64_t kNow = 1'767'225'600;  // 2026-01-01 00:00:00 UTC

// Sets TZ for the test's length (POSIX rule strings, no tzdata needed).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// Runs SQL on a database file with a fresh connection; fails the test on error.
inline void exec_sql(const fs::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string error = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << error << "\n" << sql;
}

// The first column of the first row as text ("" when there is none).
inline std::string query_text(const fs::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "<open failed>";
  }
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    out = std::string("<") + sqlite3_errmsg(db) + ">";
  } else if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// Column names of transcription_history, comma-separated, in table order.
inline std::string column_names(const fs::path& db_path) {
  return query_text(db_path, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('transcription_history') ORDER BY cid)");
}

inline void write_file(const fs::path& path, const std::string& content = "x") {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths whose data folder is any given folder.
struct FixedPaths final : platform::Paths {
  explicit FixedPaths(fs::path data) : data(std::move(data)) {}
  util::Result<fs::path> app_data_dir() const override { return data; }
  util::Result<fs::path> app_log_dir() const override { return data / "logs"; }
  util::Result<fs::path> resource_dir() const override { return data; }
  fs::path executable_dir() const override { return data; }
  fs::path data;
};

class HistoryFixture : public ::testing::Test {
 protected:
  HistoryFixture()
      : clock(std::make_shared<util::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)))),
        events(std::make_shared<platform::fake::RecordingEvents>()),
        exporter(std::make_shared<fake::ScriptedExporter>()) {
    fs::create_directories(data_dir());
    store = platform::JsonFileStore::open(data_dir() / "settings_store.json");
  }

  fs::path data_dir() const { return paths.root() / "data"; }
  fs::path recordings() const { return data_dir() / "recordings"; }
  fs::path db_path() const { return data_dir() / "history.db"; }

  util::Result<std::shared_ptr<HistoryManager>> create() {
    return HistoryManager::create(paths, portable, {store, events, clock, exporter});
  }

  // A manager over the fixture's folder; fails the test when it cannot be made.
  HistoryManager& history() {
    if (!manager) {
      auto made = create();
      EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
      if (made.ok()) manager = *made;
    }
    return *manager;
  }

  void set_retention(settings::RecordingRetentionPeriod period, std::uint64_t limit) {
    settings::update_settings(*store, [&](settings::AppSettings& s) {
      s.recording_retention_period = period;
      s.history_limit = limit;
    });
  }

  // A row written behind the manager's back; returns its id.
  std::int64_t insert_row(const std::string& file_name, std::int64_t timestamp, bool saved = false,
                          const std::string& text = "texto") {
    exec_sql(db_path(), "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text) "
                        "VALUES ('" + file_name + "', " + std::to_string(timestamp) + ", " + (saved ? "1" : "0") +
                        ", 'title', '" + text + "')");
    return std::stoll(query_text(db_path(), "SELECT MAX(id) FROM transcription_history"));
  }

  std::int64_t row_count() { return std::stoll(query_text(db_path(), "SELECT COUNT(*) FROM transcription_history")); }

  platform::fake::TempPaths paths;
  platform::PortableDataDir portable;  // never initialised: not portable
  std::shared_ptr<util::ManualClock> clock;
  std::shared_ptr<platform::fake::RecordingEvents> events;
  std::shared_ptr<fake::ScriptedExporter> exporter;
  std::shared_ptr<platform::Store> store;
  std::shared_ptr<HistoryManager> manager;
};

}  // namespace murmel::history::testing
