/*
 * Wraps one prepared sqlite3 statement. bind fills the 1-based parameters, step and run advance
 * the statement, and the typed getters read the current row by column name with strict
 * storage-class checks and UTF-8 validation. It keeps the handle of the connection it came from to
 * read error messages and change counts. It finalizes itself when destroyed or when a move
 * overwrites it.
 */
#include "history/sqlite_statement.h"

#include "util/utf8.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace murmel::history::sqlite {
namespace {

// The default covers SQLITE_NULL and any other code.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

// A REAL in column "id" gives "Invalid column type REAL for column id".
util::Error type_error(int type, std::string_view column) {
  return util::fail("Invalid column type " + std::string(storage_class_name(type)) + " for column " +
                    std::string(column));
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The current statement is finalized before taking over the other's; finalizing null does
    // nothing.
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

util::Error Statement::error() const { return util::fail(sqlite3_errmsg(db_)); }

// index is 1-based, as SQLite numbers parameters.
util::Status Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return error();
  return {};
}

util::Status Statement::bind(int index, std::string_view value) {
  // A null pointer would bind NULL, not an empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may end after this call.
  if (sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return error();
  return {};
}

util::Status Statement::bind(int index, const std::optional<std::string>& value) {
  // An empty optional binds NULL; an empty string binds empty text.
  if (value) return bind(index, std::string_view(*value));
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return error();
  return {};
}

util::Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  // Returns true while a row is ready and false once the statement is done; any other code yields
  // the connection's message.
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error();
}

util::Status Statement::run() {
  // Steps until done and discards any rows; the first error stops it.
  while (true) {
    auto row = step();
    if (!row) return util::fail(row.error());
    if (!*row) return {};
  }
}

// Counts for the whole connection: the rows changed by the latest INSERT, UPDATE or DELETE on db_,
// which need not be this statement's.
std::int64_t Statement::changes() const { return sqlite3_changes64(db_); }

util::Result<int> Statement::column_index(std::string_view column) const {
  const int n = sqlite3_column_count(stmt_);
  // A linear scan with an exact, case-sensitive match; the first column with the name wins. Every
  // getter repeats the scan.
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    if (name != nullptr && column == name) return i;
  }
  return util::fail("Invalid column name: " + std::string(column));
}

util::Result<std::int64_t> Statement::integer(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return util::fail(i.error());
  const int type = sqlite3_column_type(stmt_, *i);
  // No conversion is done: a text "5" or a REAL 5.0 is refused.
  if (type != SQLITE_INTEGER) return type_error(type, column);
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, *i));
}

util::Result<std::string> Statement::text(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return util::fail(i.error());
  const int type = sqlite3_column_type(stmt_, *i);
  if (type != SQLITE_TEXT) return type_error(type, column);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, *i));
  // The length comes from column_bytes, so embedded NULs survive. It is read after column_text so
  // the count is for the UTF-8 form.
  std::string value(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, *i)));
  if (!util::is_valid_utf8(value)) return util::fail("Invalid UTF-8 in column " + std::string(column));
  return value;
}

util::Result<std::optional<std::string>> Statement::optional_text(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return util::fail(i.error());
  // Only NULL maps to an empty optional; any other non-text type still fails through text.
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<std::string>();
  auto value = text(column);
  if (!value) return util::fail(value.error());
  return std::optional<std::string>(std::move(*value));
}

util::Result<bool> Statement::boolean(std::string_view column) const {
  auto value = integer(column);
  if (!value) return util::fail(value.error());
  // Any nonzero integer counts as true, for example 2.
  return *value != 0;
}

util::Result<std::int32_t> Statement::int32_at_0() const {
  // Reads column 0 by position, with the type check of integer plus a range check: 2147483647
  // passes and 2147483648 fails.
  if (sqlite3_column_count(stmt_) < 1) return util::fail("Invalid column index: 0");
  const int type = sqlite3_column_type(stmt_, 0);
  if (type != SQLITE_INTEGER) return type_error(type, "0");
  const auto value = static_cast<std::int64_t>(sqlite3_column_int64(stmt_, 0));
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return util::fail("Integer " + std::to_string(value) + " out of range at index 0");
  return static_cast<std::int32_t>(value);
}

}  // namespace murmel::history::sqlite
