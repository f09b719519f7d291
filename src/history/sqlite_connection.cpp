/*
 * Owns one sqlite3 handle and lets it move but not copy. open configures the handle, prepare hands
 * out Statements that share it, and execute runs batches without parameters. Failures come back as
 * SQLite's own message text.
 */
#include "history/sqlite_connection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace murmel::history::sqlite {

util::Result<Connection> Connection::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // SQLite takes file names as UTF-8 on every platform.
  const std::u8string name = path.u8string();
  const int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection connection(db);  // owns the handle even when opening failed
  if (rc != SQLITE_OK) {
    // Without a handle, only the result code can be described.
    if (db == nullptr) return util::fail(sqlite3_errstr(rc));
    return util::fail(sqlite3_errmsg(db));
  }
  // Waits up to 5000 ms on locks held by other connections before failing as busy.
  if (sqlite3_busy_timeout(db, 5000) != SQLITE_OK) return util::fail(sqlite3_errmsg(db));
  return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // sqlite3_close_v2 accepts null, so a moved-from target is harmless. It also defers the real
    // close while statements from this handle remain unfinalized.
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

util::Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    // SQLite leaves stmt null when preparing fails, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    return util::fail(sqlite3_errmsg(db_));
  }
  // The Statement keeps db_ to read error text and change counts.
  return Statement(db_, stmt);
}

util::Status Connection::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated text.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases it; sqlite3_errmsg serves when exec gave
    // none.
    std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return util::fail(std::move(error));
  }
  return {};
}

}  // namespace murmel::history::sqlite
