// The database is created or brought to the current schema from every older
// form, with its rows intact; newer or broken databases are left untouched.
#include <gtest/gtest.h>

#include <optional>

#include "history_fixture.h"
#include "util/log.h"

namespace murmel::history::testing {
namespace {

constexpr const char* kAllColumns =
    "id,file_name,timestamp,saved,title,transcription_text,post_processed_text,post_process_prompt";

// The table as each older version of the program left it.
const std::string kV1Table =
    "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, "
    "transcription_text TEXT NOT NULL);";
const std::string kV2Table = kV1Table + "ALTER TABLE transcription_history ADD COLUMN post_processed_text TEXT;";
const std::string kV3Table = kV2Table + "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;";
const std::string kLegacyTable =
    "CREATE TABLE _sqlx_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL, "
    "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL, "
    "execution_time BIGINT NOT NULL);";
std::string legacy_row(std::int64_t version, bool success) {
  return "INSERT INTO _sqlx_migrations (version, description, success, checksum, execution_time) VALUES (" +
         std::to_string(version) + ", 'm', " + (success ? "1" : "0") + ", x'00', 1);";
}
const std::string kTwoRows =
    "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text) VALUES "
    "('murmel-100.wav', 100, 1, 'T1', 'paciente estável'), ('murmel-200.wav', 200, 0, 'T2', 'sem alterações');";

struct OldSchema {
  const char* name;
  std::string sql;
  int migrated_from;        // the version the info line names
  bool conversion_logged;   // the legacy tracking was converted
  friend void PrintTo(const OldSchema& c, std::ostream* os) { *os << c.name; }
};

class MigrationTest : public HistoryFixture, public ::testing::WithParamInterface<OldSchema> {};

TEST_P(MigrationTest, ReachesTheCurrentSchemaWithRowsIntact) {
  const auto& old = GetParam();
  exec_sql(db_path(), old.sql + kTwoRows);
  log::Capture capture;

  ASSERT_TRUE(create().ok());

  EXPECT_EQ(query_text(db_path(), "PRAGMA user_version"), "3");
  EXPECT_EQ(column_names(db_path()), kAllColumns);
  auto entries = history().list_entries();
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].transcription_text, "sem alterações");
  EXPECT_EQ((*entries)[1].transcription_text, "paciente estável");
  EXPECT_TRUE((*entries)[1].saved);
  EXPECT_EQ((*entries)[1].post_processed_text, std::nullopt);
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Database migrated from version " +
                                                        std::to_string(old.migrated_from) + " to 3"));
  EXPECT_EQ(capture.contains(spdlog::level::info, "Migration tracking converted: user_version set to " +
                                                      std::to_string(old.migrated_from)),
            old.conversion_logged);
}

INSTANTIATE_TEST_SUITE_P(
    Schemas, MigrationTest,
    ::testing::Values(
        // A table from before versions were tracked: "IF NOT EXISTS" keeps it.
        OldSchema{"UntrackedTable", kV1Table, 0, false},
        OldSchema{"Version1", kV1Table + "PRAGMA user_version = 1;", 1, false},
        OldSchema{"Version2", kV2Table + "PRAGMA user_version = 2;", 2, false},
        OldSchema{"LegacyAt2", kV2Table + kLegacyTable + legacy_row(1, true) + legacy_row(2, true), 2, true},
        // Only successful legacy rows count.
        OldSchema{"LegacyFailedSecond", kV1Table + kLegacyTable + legacy_row(1, true) + legacy_row(2, false), 1, true},
        OldSchema{"LegacyWithoutSuccess", kV1Table + kLegacyTable + legacy_row(1, false), 0, false},
        // A legacy version beyond 32 bits cannot be read: counted as none.
        OldSchema{"LegacyVersionOutOfRange", kV1Table + kLegacyTable + legacy_row(8'589'934'592, true), 0, false},
        // Once the user version is set, the legacy table is ignored.
        OldSchema{"LegacyIgnoredAfterConversion",
                  kV1Table + kLegacyTable + legacy_row(1, true) + legacy_row(2, true) + legacy_row(3, true) +
                      "PRAGMA user_version = 1;",
                  1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryFixture, MissingDataFolderTreeIsCreatedAndMigratedFromZero) {
  // A data folder several levels below a folder that does not exist yet.
  const fs::path nested = paths.root() / "nested";
  FixedPaths deep(nested / "a" / "b" / "Data");
  log::Capture capture;

  auto made = HistoryManager::create(deep, portable, {store, events, clock, exporter});

  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_directory(nested / "a/b/Data/recordings"));
  EXPECT_EQ((*made)->db_path(), nested / "a/b/Data/history.db");
  EXPECT_EQ(query_text((*made)->db_path(), "PRAGMA user_version"), "3");
  EXPECT_EQ(column_names((*made)->db_path()), kAllColumns);
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Database migrated from version 0 to 3"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Created recordings directory: \""));
}

TEST_F(HistoryFixture, DatabaseAtLatestVersionRunsNothing) {
  exec_sql(db_path(), kV3Table + "PRAGMA user_version = 3;" + kTwoRows);
  log::Capture capture;
  ASSERT_TRUE(create().ok());
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Database already at latest version 3"));
  EXPECT_FALSE(capture.contains("Database migrated"));
  EXPECT_EQ(row_count(), 2);
}

TEST_F(HistoryFixture, DataFolderErrorIsReturnedUnchanged) {
  paths.fail_data_dir(true);
  auto made = create();
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "unknown path");
}

TEST_F(HistoryFixture, DatabaseThatCannotBeOpenedFailsCreation) {
  fs::create_directories(db_path());  // a folder where the file should be
  auto made = create();
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "unable to open database file");
}

// Databases this program must not change: refused, the file byte for byte as it was.
struct Refused {
  const char* name;
  std::string sql;
  const char* error;
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
};

class RefusedDatabaseTest : public HistoryFixture, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedDatabaseTest, IsLeftUntouched) {
  exec_sql(db_path(), GetParam().sql + kTwoRows);
  const std::string before = read_file(db_path());

  auto made = create();

  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), GetParam().error);
  EXPECT_EQ(read_file(db_path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, RefusedDatabaseTest,
    ::testing::Values(
        Refused{"NewerVersion", kV3Table + "ALTER TABLE transcription_history ADD COLUMN extra TEXT;"
                                           "PRAGMA user_version = 4;",
                "Database schema version 4 is newer than this program supports (3)"},
        Refused{"LegacyNewerVersion", kV3Table + kLegacyTable + legacy_row(4, true),
                "Database schema version 4 is newer than this program supports (3)"},
        Refused{"NegativeVersion", kV3Table + "PRAGMA user_version = -1;", "Database schema version -1 is invalid"},
        // Migration 3 fails on a column that is already there: the whole
        // transaction, the user version included, is rolled back.
        Refused{"FailedMigrationRolledBack",
                kV1Table + "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;"
                           "PRAGMA user_version = 1;",
                "duplicate column name: post_process_prompt"},
        // The legacy version is not written on its own before the pending
        // migrations succeed.
        Refused{"FailedMigrationAfterLegacyConversion",
                kV3Table + kLegacyTable + legacy_row(1, true) + legacy_row(2, true),
                "duplicate column name: post_process_prompt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryFixture, RolledBackMigrationKeepsTheFormerSchemaAndVersion) {
  // The same failure seen from inside: migration 2 had run in the transaction.
  exec_sql(db_path(), kV1Table + "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;"
                                 "PRAGMA user_version = 1;");
  ASSERT_FALSE(create().ok());
  EXPECT_EQ(query_text(db_path(), "PRAGMA user_version"), "1");
  EXPECT_EQ(column_names(db_path()), "id,file_name,timestamp,saved,title,transcription_text,post_process_prompt");
}

}  // namespace
}  // namespace murmel::history::testing
