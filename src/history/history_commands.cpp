/*
 * Runs the front end's history commands on a HistoryManager, mostly passing straight through to
 * it. File names from the front end must be plain names before they are joined to the recordings
 * folder, and settings changes are stored before the clean-up that depends on them runs.
 */
#include "history/history_commands.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "history/recording_names.h"
#include "util/utf8.h"
#include "settings/settings_enums.h"
#include "settings/settings_store.h"

namespace murmel::history {
namespace {

namespace fs = std::filesystem;
using settings::RecordingRetentionPeriod;

// Any error reading the status counts as absent; status follows symlinks, so only a reachable
// target counts.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

// The text must equal one of the stored spellings exactly; there is no case folding or trimming.
std::optional<RecordingRetentionPeriod> parse_period(std::string_view text) {
  for (const auto& entry : settings::enum_entries<RecordingRetentionPeriod>())
    if (entry.stored == text) return entry.value;
  return std::nullopt;
}

}  // namespace

util::Result<std::vector<HistoryEntry>> get_history_entries(const HistoryManager& history) {
  return history.list_entries();
}

util::Status toggle_history_entry_saved(const HistoryManager& history, std::int64_t id) {
  return history.toggle_saved(id);
}

util::Result<std::string> get_audio_file_path(const HistoryManager& history, std::string_view file_name) {
  // Rejecting non-plain names first keeps the returned path inside the recordings folder; the
  // UTF-8 check then covers the folder part too.
  if (!is_plain_file_name(file_name)) return util::fail("Invalid file path");
  std::string path = (history.recordings_dir() / fs::path(file_name)).string();
  if (!util::is_valid_utf8(path)) return util::fail("Invalid file path");
  return path;
}

util::Status delete_history_entry(const HistoryManager& history, std::int64_t id) { return history.delete_entry(id); }

util::Status update_history_limit(const HistoryManager& history, std::uint64_t limit) {
  // The settings change is written before the clean-up, so a failing clean-up still leaves the new
  // limit stored.
  settings::update_settings(history.settings_store(), [&](settings::AppSettings& s) { s.history_limit = limit; });
  return history.cleanup_old_entries();
}

util::Status update_recording_retention_period(const HistoryManager& history, std::string_view period) {
  const auto value = parse_period(period);
  if (!value) return util::fail("Invalid retention period: " + std::string(period));
  settings::update_settings(history.settings_store(),
                            [&](settings::AppSettings& s) { s.recording_retention_period = *value; });
  return history.cleanup_old_entries();
}

util::Status copy_audio_file_to_clipboard(const HistoryManager& history, std::string_view file_name) {
  const std::string not_found = "Audio file not found: " + std::string(file_name);
  // A name that is not plain gets the same "not found" text as a missing file.
  if (!is_plain_file_name(file_name)) return util::fail(not_found);
  const fs::path wav = history.recordings_dir() / fs::path(file_name);
  const fs::path m4a = m4a_twin(wav);
  // The M4A copy is preferred; the WAV is used only when no M4A copy exists.
  if (file_exists(m4a)) return history.exporter().copy_file_to_clipboard(m4a);
  if (file_exists(wav)) return history.exporter().copy_file_to_clipboard(wav);
  return util::fail(not_found);
}

}  // namespace murmel::history
