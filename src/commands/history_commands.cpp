/*
 * Adapts each history operation to the body shape make_command expects. The unused AppHandle comes
 * first, the HistoryManager is a non-const reference and so is required from the app state, and
 * the by-value parameters after it are the wire arguments. Each body forwards to the history
 * function of the same name and returns its result as it is.
 */
#include "commands/history_commands.h"

#include "history/history_commands.h"

namespace murmel::commands {

util::Result<std::vector<history::HistoryEntry>> get_history_entries(const AppHandle&,
                                                                     history::HistoryManager& history_manager) {
  return history::get_history_entries(history_manager);
}

util::Status toggle_history_entry_saved(const AppHandle&, history::HistoryManager& history_manager,
                                        std::int64_t id) {
  return history::toggle_history_entry_saved(history_manager, id);
}

util::Result<std::string> get_audio_file_path(const AppHandle&, history::HistoryManager& history_manager,
                                              std::string file_name) {
  return history::get_audio_file_path(history_manager, file_name);
}

util::Status delete_history_entry(const AppHandle&, history::HistoryManager& history_manager, std::int64_t id) {
  return history::delete_history_entry(history_manager, id);
}

// The Usize wrapper is unwrapped here, so the history layer receives the plain count.
util::Status update_history_limit(const AppHandle&, history::HistoryManager& history_manager, Usize limit) {
  return history::update_history_limit(history_manager, limit.value);
}

util::Status update_recording_retention_period(const AppHandle&, history::HistoryManager& history_manager,
                                               std::string period) {
  return history::update_recording_retention_period(history_manager, period);
}

util::Status copy_audio_file_to_clipboard(const AppHandle&, history::HistoryManager& history_manager,
                                          std::string file_name) {
  return history::copy_audio_file_to_clipboard(history_manager, file_name);
}

}  // namespace murmel::commands
