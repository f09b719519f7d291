#pragma once
// Connection: one SQLite connection, closed when it goes. Every history
// operation opens its own and drops it before it returns.
#include <filesystem>
#include <string_view>

#include "history/sqlite_statement.h"
#include "util/result.h"

namespace murmel::history::sqlite {

class Connection {
 public:
  // Read-write, the file created when absent, a 5 s busy time-out.
  static util::Result<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // One statement; its text must not carry outside input (bind that instead).
  util::Result<Statement> prepare(std::string_view sql);
  // A batch of statements without parameters (migrations, BEGIN, COMMIT).
  util::Status execute(std::string_view sql);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace murmel::history::sqlite
