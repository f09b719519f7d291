/*
 * Maps a transcription_history row, read by column name through the statement's typed getters,
 * into a HistoryEntry, and turns an entry into the event payload sent to the front end. The saved
 * and optional-text readers are shared with the manager's own queries.
 */
#include "history/history_entry.h"

namespace murmel::history {

util::Result<bool> read_saved_column(const sqlite::Statement& row) { return row.boolean("saved"); }

util::Result<std::optional<std::string>> read_optional_text_column(const sqlite::Statement& row,
                                                                   std::string_view column) {
  return row.optional_text(column);
}

// Columns are looked up by name, so the SELECT's column order does not matter; the first column
// that fails to read ends the mapping with its error.
util::Result<HistoryEntry> read_history_entry(const sqlite::Statement& row) {
  HistoryEntry entry;
  auto id = row.integer("id");
  if (!id) return util::fail(id.error());
  entry.id = *id;
  auto file_name = row.text("file_name");
  if (!file_name) return util::fail(file_name.error());
  entry.file_name = std::move(*file_name);
  auto timestamp = row.integer("timestamp");
  if (!timestamp) return util::fail(timestamp.error());
  entry.timestamp = *timestamp;
  auto saved = read_saved_column(row);
  if (!saved) return util::fail(saved.error());
  entry.saved = *saved;
  auto title = row.text("title");
  if (!title) return util::fail(title.error());
  entry.title = std::move(*title);
  auto text = row.text("transcription_text");
  if (!text) return util::fail(text.error());
  entry.transcription_text = std::move(*text);
  auto processed = read_optional_text_column(row, "post_processed_text");
  if (!processed) return util::fail(processed.error());
  entry.post_processed_text = std::move(*processed);
  auto prompt = read_optional_text_column(row, "post_process_prompt");
  if (!prompt) return util::fail(prompt.error());
  entry.post_process_prompt = std::move(*prompt);
  return entry;
}

platform::EventPayload to_json(const HistoryEntry& entry) {
  // Wraps a present text as a string and an absent one as JSON null, so both keys always appear.
  auto optional = [](const std::optional<std::string>& s) {
    return s ? platform::EventPayload(*s) : platform::EventPayload(nullptr);
  };
  platform::EventPayload json = platform::EventPayload::object();
  json["id"] = entry.id;
  json["file_name"] = entry.file_name;
  json["timestamp"] = entry.timestamp;
  json["saved"] = entry.saved;
  json["title"] = entry.title;
  json["transcription_text"] = entry.transcription_text;
  json["post_processed_text"] = optional(entry.post_processed_text);
  json["post_process_prompt"] = optional(entry.post_process_prompt);
  return json;
}

}  // namespace murmel::history
