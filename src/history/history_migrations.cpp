#include "history/history_migrations.h"

#include <array>
#include <optional>
#include <string>

#include "util/log.h"

namespace murmel::history {
namespace {

constexpr std::string_view kMigrationsLogTarget = "murmel_lib::managers::history";

// The array's size is kLatestSchemaVersion: element N-1 takes the schema from version N-1 to N, so
// every version needs its own statement here.
constexpr std::array<std::string_view, kLatestSchemaVersion> kMigrations = {
    "CREATE TABLE IF NOT EXISTS transcription_history (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            file_name TEXT NOT NULL,\n"
    "            timestamp INTEGER NOT NULL,\n"
    "            saved BOOLEAN NOT NULL DEFAULT 0,\n"
    "            title TEXT NOT NULL,\n"
    "            transcription_text TEXT NOT NULL\n"
    "        );",
    "ALTER TABLE transcription_history ADD COLUMN post_processed_text TEXT;",
    "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;",
};

// True only when the check itself succeeds and finds the table.
bool has_legacy_table(sqlite::Connection& db) {
  // Any failure here (prepare, step or read) counts as no legacy table, so a fresh database takes
  // the normal path.
  auto stmt = db.prepare("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='_sqlx_migrations'");
  if (!stmt) return false;
  auto row = stmt->step();
  if (!row || !*row) return false;
  auto found = stmt->int32_at_0();
  return found && *found != 0;
}

// The highest successful legacy migration; a failed query counts as 0.
int legacy_version(sqlite::Connection& db) {
  auto stmt = db.prepare("SELECT COALESCE(MAX(version), 0) FROM _sqlx_migrations WHERE success = 1");
  if (!stmt) return 0;
  auto row = stmt->step();
  if (!row || !*row) return 0;
  auto version = stmt->int32_at_0();
  return version ? *version : 0;
}

util::Status apply_in_transaction(sqlite::Connection& db, int from) {
  if (auto begun = db.execute("BEGIN DEFERRED"); !begun) return begun;
  auto steps = [&]() -> util::Status {
    // Example: from 1, elements 1 and 2 run (versions 2 and 3). From 3, none run, but user_version
    // is still written.
    for (int version = from + 1; version <= kLatestSchemaVersion; ++version) {
      if (auto done = db.execute(kMigrations[static_cast<std::size_t>(version - 1)]); !done) return done;
    }
    // A constant of ours, not outside input.
    if (auto set = db.execute("PRAGMA user_version = " + std::to_string(kLatestSchemaVersion)); !set) return set;
    return db.execute("COMMIT");
  };
  auto status = steps();
  // The ROLLBACK result is discarded; the caller gets the error that caused it.
  if (!status) (void)db.execute("ROLLBACK");
  return status;
}

}  // namespace

std::span<const std::string_view> history_migrations() { return kMigrations; }

util::Result<int> read_user_version(sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt) return util::fail(stmt.error());
  auto row = stmt->step();
  if (!row) return util::fail(row.error());
  if (!*row) return util::fail("Query returned no rows");
  auto version = stmt->int32_at_0();
  if (!version) return util::fail(version.error());
  return static_cast<int>(*version);
}

util::Status migrate_history_database(sqlite::Connection& db) {
  auto stored = read_user_version(db);
  if (!stored) return util::fail(stored.error());

  // The legacy version is not written on its own: it only says which
  // migrations are in effect, and reaches the file together with the
  // migrations still pending, so a failure leaves the file as it was.
  int before = *stored;
  std::optional<int> converted;
  // The legacy table is consulted only while user_version is below 1. Once user_version has been
  // written, it is ignored.
  if (has_legacy_table(db) && before < 1) {
    const int legacy = legacy_version(db);
    if (legacy > 0) {
      log::info(kMigrationsLogTarget, "Found legacy migration table at version {}; migration tracking moves to user_version",
                legacy);
      converted = legacy;
      before = legacy;
    }
  }
  log::debug(kMigrationsLogTarget, "Database version before migration: {}", before);

  if (before < 0) return util::fail("Database schema version " + std::to_string(before) + " is invalid");
  if (before > kLatestSchemaVersion)
    return util::fail("Database schema version " + std::to_string(before) +
                      " is newer than this program supports (" + std::to_string(kLatestSchemaVersion) + ")");
  // A converted database already at the latest version still enters the transaction, so its
  // user_version gets written. Example: legacy 3 with user_version 0 runs no migrations and sets
  // user_version to 3.
  if (before < kLatestSchemaVersion || converted) {
    if (auto applied = apply_in_transaction(db, before); !applied) return applied;
    if (converted) log::info(kMigrationsLogTarget, "Migration tracking converted: user_version set to {}", *converted);
  }

  // Read again so the log reports the version the file holds after the commit.
  auto after = read_user_version(db);
  if (!after) return util::fail(after.error());
  if (before < *after)
    log::info(kMigrationsLogTarget, "Database migrated from version {} to {}", before, *after);
  else
    log::debug(kMigrationsLogTarget, "Database already at latest version {}", *after);
  return {};
}

}  // namespace murmel::history
