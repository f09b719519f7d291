#pragma once
// Statement: one prepared SQLite statement, finalised when it goes. Values are
// only ever bound as parameters; columns are read by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace murmel::history::sqlite {

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in "?1".
  util::Status bind(int index, std::int64_t value);
  util::Status bind(int index, std::string_view value);
  util::Status bind(int index, const std::optional<std::string>& value);  // none binds NULL

  // Advances to the next row: true when one is there, false when done.
  util::Result<bool> step();
  // Runs a statement that returns no rows.
  util::Status run();
  // Rows the last finished INSERT, UPDATE or DELETE of this connection changed.
  std::int64_t changes() const;

  // Readers of the current row. A column missing from the result, or a value
  // of another storage class, is an error of the row.
  util::Result<std::int64_t> integer(std::string_view column) const;
  util::Result<std::string> text(std::string_view column) const;  // valid UTF-8 only
  util::Result<std::optional<std::string>> optional_text(std::string_view column) const;
  util::Result<bool> boolean(std::string_view column) const;  // INTEGER, non-zero is true
  // Column 0 as a signed 32-bit integer (PRAGMA user_version and the like).
  util::Result<std::int32_t> int32_at_0() const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  util::Result<int> column_index(std::string_view column) const;
  util::Error error() const;

  sqlite3* db_ = nullptr;    // not owned; the connection outlives its statements
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace murmel::history::sqlite
