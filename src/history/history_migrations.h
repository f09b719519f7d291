#pragma once
// The schema of transcription_history and the migrations that build it. The
// schema version lives in the database's user version.
#include <span>
#include <string_view>

#include "history/sqlite_connection.h"
#include "util/result.h"

namespace murmel::history {

inline constexpr int kLatestSchemaVersion = 3;

// Forward SQL of each migration; version N is reached by applying element N-1.
std::span<const std::string_view> history_migrations();

// The database's PRAGMA user_version.
util::Result<int> read_user_version(sqlite::Connection& db);

// Brings the database to kLatestSchemaVersion. A database written by the
// older storage layer (applied migrations kept in _sqlx_migrations) is
// recognised first. Every pending migration and the new user version are
// written in one transaction, rolled back on failure; a database newer than
// this program, or with a negative version, is refused without a write.
util::Status migrate_history_database(sqlite::Connection& db);

}  // namespace murmel::history
