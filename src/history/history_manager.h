#pragma once
// HistoryManager: the history of dictations: the "recordings" folder and the
// database "history.db" in the application data folder. It holds no open
// connection and no cache: every operation opens its own connection (5 s
// busy time-out) and closes it before it returns, so operations on several
// tasks at once are serialised by SQLite itself. Shared read-only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_entry.h"
#include "history/recording_exporter.h"
#include "history/recording_names.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/store.h"
#include "util/clock.h"
#include "util/result.h"

namespace murmel::history {

// Sent to every window, payload null, after every insert, star change and
// deletion; the front end reloads its list.
inline constexpr const char* kHistoryUpdatedEvent = "history-updated";

// An entry picked for removal.
struct EntryRef {
  std::int64_t id = 0;
  std::string file_name;
};

class HistoryManager {
 public:
  struct Services {
    std::shared_ptr<platform::Store> settings;  // the store holding the settings record
    std::shared_ptr<platform::Events> events;
    std::shared_ptr<util::Clock> clock;
    std::shared_ptr<RecordingExporter> exporter;
  };

  // Resolves the data folder, creates the recordings folder when missing,
  // and creates or migrates the database.
  static util::Result<std::shared_ptr<HistoryManager>> create(const platform::Paths& paths,
                                                              const platform::PortableDataDir& portable,
                                                              Services services);

  const std::filesystem::path& recordings_dir() const { return recordings_dir_; }
  const std::filesystem::path& db_path() const { return db_path_; }
  RecordingExporter& exporter() const { return *services_.exporter; }
  platform::Store& settings_store() const { return *services_.settings; }

  // Stores one dictation: the WAV recording, its M4A copy (best effort), the
  // row, then the retention clean-up and "history-updated". Returns the WAV
  // file name ("murmel-<seconds>.wav", or "murmel-<seconds>-<n>.wav" when
  // that second's name is taken).
  util::Result<std::string> save_transcription(std::vector<float> samples, std::string transcription_text,
                                               std::optional<std::string> post_processed_text,
                                               std::optional<std::string> post_process_prompt) const;

  // Removes the unstarred entries the retention setting no longer allows.
  util::Status cleanup_old_entries() const;
  // Deletes the rows and their recordings; returns how many WAV files went.
  util::Result<std::size_t> delete_entries_and_files(const std::vector<EntryRef>& entries) const;

  // Every entry, newest first.
  util::Result<std::vector<HistoryEntry>> list_entries() const;
  // None when no row has the id.
  util::Result<std::optional<HistoryEntry>> get_entry(std::int64_t id) const;
  // Flips the star; "Query returned no rows" for an unknown id.
  util::Status toggle_saved(std::int64_t id) const;
  // Removes the entry's recordings (failures only logged) and its row.
  util::Status delete_entry(std::int64_t id) const;

 private:
  HistoryManager(std::filesystem::path recordings_dir, std::filesystem::path db_path, Services services);
  void emit_history_updated() const;
  // The recording and its M4A twin; a name that is not plain touches nothing.
  std::size_t remove_recording_files(std::int64_t id, const std::string& file_name, bool entry_deletion) const;

  std::filesystem::path recordings_dir_;
  std::filesystem::path db_path_;
  Services services_;
  mutable RecordingNameSuffixes name_suffixes_;
};

}  // namespace murmel::history
