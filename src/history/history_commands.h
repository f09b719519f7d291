#pragma once
// The bodies of the history commands of the front end, taking arguments the
// command layer has already decoded. Errors are the texts the front end shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"
#include "history/history_manager.h"
#include "util/result.h"

namespace murmel::history {

// Newest first.
util::Result<std::vector<HistoryEntry>> get_history_entries(const HistoryManager& history);
util::Status toggle_history_entry_saved(const HistoryManager& history, std::int64_t id);
// The full path in the recordings folder; the file need not exist.
// "Invalid file path" for a name that is not plain or a path that is not UTF-8.
util::Result<std::string> get_audio_file_path(const HistoryManager& history, std::string_view file_name);
util::Status delete_history_entry(const HistoryManager& history, std::int64_t id);
// Stores the limit, then runs the clean-up; the limit stays stored when that fails.
util::Status update_history_limit(const HistoryManager& history, std::uint64_t limit);
// "never", "preserve_limit", "days3", "weeks2" or "months3", exactly.
util::Status update_recording_retention_period(const HistoryManager& history, std::string_view period);
// The M4A copy when there is one, else the WAV; "Audio file not found: <name>".
util::Status copy_audio_file_to_clipboard(const HistoryManager& history, std::string_view file_name);

}  // namespace murmel::history
