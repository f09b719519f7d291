#pragma once
// HistoryEntry: one row of transcription_history as the front end receives it.
#include <cstdint>
#include <optional>
#include <string>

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

// Maps the current row by column name.
util::Result<HistoryEntry> read_history_entry(const sqlite::Statement& row);

// Keys in field order; absent texts become null.
platform::EventPayload to_json(const HistoryEntry& entry);

}  // namespace murmel::history
