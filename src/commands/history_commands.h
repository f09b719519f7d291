#pragma once
// The history commands: the list of dictations, the star, the recordings'
// paths, deletion, the clipboard copy and the two retention settings. All run
// as tasks; each call opens its own database connections.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "commands/arg_decoder.h"
#include "history/history_entry.h"
#include "history/history_manager.h"
#include "util/result.h"

namespace murmel::commands {

util::Result<std::vector<history::HistoryEntry>> get_history_entries(const AppHandle& app,
                                                                     history::HistoryManager& history_manager);
util::Status toggle_history_entry_saved(const AppHandle& app, history::HistoryManager& history_manager,
                                        std::int64_t id);
util::Result<std::string> get_audio_file_path(const AppHandle& app, history::HistoryManager& history_manager,
                                              std::string file_name);
util::Status delete_history_entry(const AppHandle& app, history::HistoryManager& history_manager, std::int64_t id);
util::Status update_history_limit(const AppHandle& app, history::HistoryManager& history_manager, Usize limit);
util::Status update_recording_retention_period(const AppHandle& app, history::HistoryManager& history_manager,
                                               std::string period);
util::Status copy_audio_file_to_clipboard(const AppHandle& app, history::HistoryManager& history_manager,
                                          std::string file_name);

}  // namespace murmel::commands
