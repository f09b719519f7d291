#pragma once
// HistoryEntry: one row of transcription_history as the front end receives it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "history/sqlite_statement.h"
#include "platform/events.h"
#include "util/result.h"

namespace murmel::history {

struct HistoryEntry {
  std::int64_t id = 0;
  std::string file_name;
  std::int64_t timestamp = 0;  // Unix seconds
  bool saved = false;
  std::string title;
  std::string transcription_text;
  std::optional<std::string> post_processed_text;
  std::optional<std::string> post_process_prompt;

  bool operator==(const HistoryEntry&) const = default;
};

// The eight columns in declared order, for the queries that return rows.
inline constexpr const char* kHistoryEntryColumns =
    "id, file_name, timestamp, saved, title, transcription_text, post_processed_text, post_process_prompt";

// The row readers every query of history rows uses, by column name:
// "saved" as INTEGER (non-zero is true); "post_processed_text" or
// "post_process_prompt" as NULL (none) or TEXT. Other storage classes and
// invalid UTF-8 are errors of the row.
util::Result<bool> read_saved_column(const sqlite::Statement& row);
util::Result<std::optional<std::string>> read_optional_text_column(const sqlite::Statement& row,
                                                                   std::string_view column);

// Maps the current row by column name.
util::Result<HistoryEntry> read_history_entry(const sqlite::Statement& row);

// Keys in field order; absent texts become null.
platform::EventPayload to_json(const HistoryEntry& entry);

}  // namespace murmel::history
