/*
 * Keeps the transcription history: WAV recordings, with an optional M4A twin, in a recordings
 * folder, and their rows in the transcription_history table of an SQLite file beside it. create
 * resolves the data folder, makes the recordings folder and migrates the database; every later
 * method opens its own connection to db_path_ and closes it when done. save_transcription claims a
 * fresh WAV name, writes the samples, asks for an M4A copy, inserts the row, then runs
 * cleanup_old_entries and emits the update event. Clean-up picks unsaved rows by count or age and
 * deletes each row, then its files.
 */
#include "history/history_manager.h"

#include <system_error>
#include <utility>

#include "history/history_migrations.h"
#include "history/recording_names.h"
#include "history/recording_title.h"
#include "history/sqlite_connection.h"
#include "history/wav_file.h"
#include "settings/settings_store.h"
#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::history {
namespace {

namespace fs = std::filesystem;
using settings::RecordingRetentionPeriod;

constexpr std::string_view kLogTarget = "murmel_lib::managers::history";
// More saves than this within one second cannot happen in practice.
constexpr int kMaxNameSuffix = 1000;

// The cut-off age in seconds of the period rules; none for the others.
std::optional<std::int64_t> retention_age(RecordingRetentionPeriod period) {
  switch (period) {
    // 3 days of 86400 seconds.
    case RecordingRetentionPeriod::Days3: return 259200;
    // 14 days.
    case RecordingRetentionPeriod::Weeks2: return 1209600;
    // 90 days.
    case RecordingRetentionPeriod::Months3: return 7776000;
    default: return std::nullopt;
  }
}

// "Exists" means its metadata can be read; any error counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so a dangling symlink still counts as present and can
  // be removed.
  return fs::exists(fs::symlink_status(path, ec));
}

util::Status ensure_folder(const fs::path& folder) {
  std::error_code ec;
  // An error reading the status falls through to create_directories, which reports any real
  // problem.
  if (fs::exists(fs::status(folder, ec))) return {};
  fs::create_directories(folder, ec);
  if (ec) return util::fail("Failed to create recordings directory " + util::quoted_path(folder) + ": " + ec.message());
  log::debug(kLogTarget, "Created recordings directory: {}", util::quoted_path(folder));
  return {};
}

// Steps through every result row, collecting its id and file name; the first step or column error
// discards all collected refs.
util::Result<std::vector<EntryRef>> select_refs(sqlite::Statement& stmt) {
  std::vector<EntryRef> refs;
  while (true) {
    auto row = stmt.step();
    if (!row) return util::fail(row.error());
    if (!*row) return refs;
    auto id = stmt.integer("id");
    if (!id) return util::fail(id.error());
    auto name = stmt.text("file_name");
    if (!name) return util::fail(name.error());
    refs.push_back({*id, std::move(*name)});
  }
}

}  // namespace

HistoryManager::HistoryManager(fs::path recordings_dir, fs::path db_path, Services services)
    : recordings_dir_(std::move(recordings_dir)), db_path_(std::move(db_path)), services_(std::move(services)) {}

util::Result<std::shared_ptr<HistoryManager>> HistoryManager::create(const platform::Paths& paths,
                                                                     const platform::PortableDataDir& portable,
                                                                     Services services) {
  // The connection opened below is closed again on return; it is only used to run the migrations
  // once.
  auto data_dir = platform::resolve_app_data_dir(paths, portable);
  if (!data_dir) return util::fail(data_dir.error());
  auto manager = std::shared_ptr<HistoryManager>(
      new HistoryManager(*data_dir / "recordings", *data_dir / "history.db", std::move(services)));
  if (auto folder = ensure_folder(manager->recordings_dir_); !folder) return util::fail(folder.error());

  log::info(kLogTarget, "Initializing database at {}", util::quoted_path(manager->db_path_));
  auto db = sqlite::Connection::open(manager->db_path_);
  if (!db) return util::fail(db.error());
  if (auto migrated = migrate_history_database(*db); !migrated) return util::fail(migrated.error());
  return manager;
}

void HistoryManager::emit_history_updated() const {
  // A failed emit is only logged; the operation that changed the history still succeeds.
  if (auto emitted = services_.events->emit(kHistoryUpdatedEvent, platform::EventPayload(nullptr)); !emitted)
    log::error(kLogTarget, "Failed to emit history-updated event: {}", emitted.error());
}

util::Result<std::string> HistoryManager::save_transcription(std::vector<float> samples,
                                                             std::string transcription_text,
                                                             std::optional<std::string> post_processed_text,
                                                             std::optional<std::string> post_process_prompt) const {
  // One timestamp feeds both the title and the file name, so they always agree.
  const std::int64_t timestamp = services_.clock->unix_seconds();
  const std::string title = format_recording_title(timestamp);

  // The folder may have been removed while the program runs.
  if (auto folder = ensure_folder(recordings_dir_); !folder) return util::fail(folder.error());

  // Two saves can overlap: each takes the next name of this second, and
  // creates the file exclusively, so a file left by an earlier run is skipped.
  std::string file_name;
  fs::path wav_path;
  while (true) {
    // Each pass asks for the next suffix of this second; giving up after kMaxNameSuffix bounds the
    // loop.
    const int suffix = name_suffixes_.next(timestamp);
    if (suffix > kMaxNameSuffix)
      return util::fail("No free recording name for " + std::to_string(timestamp) + " in " +
                        util::quoted_path(recordings_dir_));
    file_name = recording_file_name(timestamp, suffix);
    wav_path = recordings_dir_ / file_name;
    // An error stops the save; false means the name was already taken, so the loop tries the next
    // suffix.
    auto claimed = save_new_wav_file(wav_path, samples);
    if (!claimed) return util::fail(claimed.error());
    if (*claimed) break;
  }

  // The M4A copy is optional: a failed conversion is only logged and the save carries on with the
  // WAV.
  if (auto m4a = services_.exporter->convert_wav_to_m4a(wav_path))
    log::info(kLogTarget, "M4A conversion complete: {}", util::quoted_path(*m4a));
  else
    log::debug(kLogTarget, "M4A conversion skipped or failed: {}", m4a.error());

  {
    // Scoped so this connection closes before cleanup_old_entries opens its own.
    auto db = sqlite::Connection::open(db_path_);
    if (!db) return util::fail(db.error());
    auto insert = db->prepare(
        "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
        "post_processed_text, post_process_prompt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert) return util::fail(insert.error());
    // All seven binds run while the list is built, before any result is checked; the first failure
    // is then returned. Parameter 3 stores 0, so a new entry is never saved.
    for (auto bound : {insert->bind(1, std::string_view(file_name)), insert->bind(2, timestamp),
                       insert->bind(3, std::int64_t{0}), insert->bind(4, std::string_view(title)),
                       insert->bind(5, std::string_view(transcription_text)), insert->bind(6, post_processed_text),
                       insert->bind(7, post_process_prompt)})
      if (!bound) return util::fail(bound.error());
    if (auto done = insert->run(); !done) return util::fail(done.error());
    log::debug(kLogTarget, "Saved transcription to database");
  }

  // A clean-up failure makes the save report an error although the WAV and its row are already
  // stored.
  if (auto cleaned = cleanup_old_entries(); !cleaned) return util::fail(cleaned.error());
  emit_history_updated();
  return file_name;
}

util::Status HistoryManager::cleanup_old_entries() const {
  // Never keeps everything; PreserveLimit keeps the newest `history_limit` unsaved rows; the
  // period rules remove unsaved rows older than their age. Saved rows are never touched.
  const auto period = settings::get_settings(*services_.settings).recording_retention_period;
  if (period == RecordingRetentionPeriod::Never) return {};

  if (period == RecordingRetentionPeriod::PreserveLimit) {
    const std::uint64_t limit = settings::get_settings(*services_.settings).history_limit;
    std::vector<EntryRef> rows;
    {
      auto db = sqlite::Connection::open(db_path_);
      if (!db) return util::fail(db.error());
      auto stmt = db->prepare("SELECT id, file_name FROM transcription_history WHERE saved = 0 ORDER BY timestamp DESC");
      if (!stmt) return util::fail(stmt.error());
      auto refs = select_refs(*stmt);
      if (!refs) return util::fail(refs.error());
      rows = std::move(*refs);
    }
    // Rows come newest first, so with limit 5 and 8 unsaved rows the slice is indices 5 to 7, the
    // three oldest. A limit of 0 removes every unsaved row.
    if (rows.size() <= limit) return {};
    // The cast cannot overflow because limit is below rows.size() here.
    const std::vector<EntryRef> old(rows.begin() + static_cast<std::ptrdiff_t>(limit), rows.end());
    auto removed = delete_entries_and_files(old);
    if (!removed) return util::fail(removed.error());
    if (*removed > 0) log::debug(kLogTarget, "Cleaned up {} old history entries by count", *removed);
    return {};
  }

  const auto age = retention_age(period);
  if (!age) return {};
  // With Days3 and a clock at 1,000,000 the cutoff is 740,800; only rows strictly older are
  // removed.
  const std::int64_t cutoff = services_.clock->unix_seconds() - *age;
  std::vector<EntryRef> rows;
  {
    auto db = sqlite::Connection::open(db_path_);
    if (!db) return util::fail(db.error());
    auto stmt = db->prepare("SELECT id, file_name FROM transcription_history WHERE saved = 0 AND timestamp < ?1");
    if (!stmt) return util::fail(stmt.error());
    if (auto bound = stmt->bind(1, cutoff); !bound) return bound;
    auto refs = select_refs(*stmt);
    if (!refs) return util::fail(refs.error());
    rows = std::move(*refs);
  }
  auto removed = delete_entries_and_files(rows);
  if (!removed) return util::fail(removed.error());
  if (*removed > 0) log::debug(kLogTarget, "Cleaned up {} old history entries based on retention period", *removed);
  return {};
}

// Returns 1 when the WAV was removed and 0 otherwise; the M4A copy is removed too but never
// counted. `entry_deletion` only picks the log wording.
std::size_t HistoryManager::remove_recording_files(std::int64_t id, const std::string& file_name,
                                                   bool entry_deletion) const {
  // A stored name that is not plain is never joined to the folder, so nothing outside it is
  // removed.
  if (!is_plain_file_name(file_name)) {
    log::warn(kLogTarget, "History entry {} names the recording {}, which is not a plain file name; no file removed",
              id, util::quoted_path(file_name));
    return 0;
  }
  std::size_t removed = 0;
  const fs::path wav = recordings_dir_ / file_name;
  if (file_exists(wav)) {
    std::error_code ec;
    if (fs::remove(wav, ec)) {
      if (!entry_deletion) log::debug(kLogTarget, "Deleted old WAV file: {}", file_name);
      ++removed;
    } else if (entry_deletion) {
      log::error(kLogTarget, "Failed to delete audio file {}: {}", file_name, ec.message());
    } else {
      log::error(kLogTarget, "Failed to delete WAV file {}: {}", file_name, ec.message());
    }
  }
  // The M4A twin is tried even when no WAV was found.
  const fs::path m4a = m4a_twin(wav);
  if (file_exists(m4a)) {
    std::error_code ec;
    if (fs::remove(m4a, ec)) {
      if (!entry_deletion) log::debug(kLogTarget, "Deleted M4A file: {}", util::quoted_path(m4a));
    } else {
      log::error(kLogTarget, "Failed to delete M4A file {}: {}", util::quoted_path(m4a), ec.message());
    }
  }
  return removed;
}

util::Result<std::size_t> HistoryManager::delete_entries_and_files(const std::vector<EntryRef>& entries) const {
  // An empty list returns 0 without opening the database.
  if (entries.empty()) return std::size_t{0};
  auto db = sqlite::Connection::open(db_path_);
  if (!db) return util::fail(db.error());
  std::size_t count = 0;
  for (const auto& entry : entries) {
    // No enclosing transaction: rows already deleted stay deleted on an error.
    auto stmt = db->prepare("DELETE FROM transcription_history WHERE id = ?1");
    if (!stmt) return util::fail(stmt.error());
    if (auto bound = stmt->bind(1, entry.id); !bound) return util::fail(bound.error());
    if (auto done = stmt->run(); !done) return util::fail(done.error());
    // Another task deleted the row first; the files may be a newer entry's.
    if (stmt->changes() == 0) continue;
    count += remove_recording_files(entry.id, entry.file_name, false);
  }
  return count;
}

// Newest first; one row that fails to map fails the whole list.
util::Result<std::vector<HistoryEntry>> HistoryManager::list_entries() const {
  auto db = sqlite::Connection::open(db_path_);
  if (!db) return util::fail(db.error());
  auto stmt = db->prepare(std::string("SELECT ") + kHistoryEntryColumns +
                          " FROM transcription_history ORDER BY timestamp DESC");
  if (!stmt) return util::fail(stmt.error());
  std::vector<HistoryEntry> entries;
  while (true) {
    auto row = stmt->step();
    if (!row) return util::fail(row.error());
    if (!*row) return entries;
    auto entry = read_history_entry(*stmt);
    if (!entry) return util::fail(entry.error());
    entries.push_back(std::move(*entry));
  }
}

util::Result<std::optional<HistoryEntry>> HistoryManager::get_entry(std::int64_t id) const {
  auto db = sqlite::Connection::open(db_path_);
  if (!db) return util::fail(db.error());
  auto stmt = db->prepare(std::string("SELECT ") + kHistoryEntryColumns + " FROM transcription_history WHERE id = ?1");
  if (!stmt) return util::fail(stmt.error());
  if (auto bound = stmt->bind(1, id); !bound) return util::fail(bound.error());
  auto row = stmt->step();
  if (!row) return util::fail(row.error());
  // An unknown id is an empty optional, not an error.
  if (!*row) return std::optional<HistoryEntry>();
  auto entry = read_history_entry(*stmt);
  if (!entry) return util::fail(entry.error());
  return std::optional<HistoryEntry>(std::move(*entry));
}

util::Status HistoryManager::toggle_saved(std::int64_t id) const {
  auto db = sqlite::Connection::open(db_path_);
  if (!db) return util::fail(db.error());
  bool saved = false;
  {
    auto stmt = db->prepare("SELECT saved FROM transcription_history WHERE id = ?1");
    if (!stmt) return util::fail(stmt.error());
    if (auto bound = stmt->bind(1, id); !bound) return bound;
    auto row = stmt->step();
    if (!row) return util::fail(row.error());
    // Unlike get_entry, an unknown id is an error here.
    if (!*row) return util::fail("Query returned no rows");
    auto value = read_saved_column(*stmt);
    if (!value) return util::fail(value.error());
    saved = *value;
  }
  auto update = db->prepare("UPDATE transcription_history SET saved = ?1 WHERE id = ?2");
  if (!update) return util::fail(update.error());
  // Writes the opposite of the value just read: 1 when it was unsaved, 0 when saved.
  if (auto bound = update->bind(1, std::int64_t{saved ? 0 : 1}); !bound) return bound;
  if (auto bound = update->bind(2, id); !bound) return bound;
  if (auto done = update->run(); !done) return done;
  log::debug(kLogTarget, "Toggled saved status for entry {}: {}", id, !saved);
  emit_history_updated();
  return {};
}

util::Status HistoryManager::delete_entry(std::int64_t id) const {
  auto db = sqlite::Connection::open(db_path_);
  if (!db) return util::fail(db.error());
  auto entry = get_entry(id);
  if (!entry) return util::fail(entry.error());
  // The files go before the row, and their removal count is ignored. For an unknown id no file is
  // touched, yet the DELETE below still runs, changes nothing, and the event is emitted.
  if (*entry) remove_recording_files(id, (*entry)->file_name, true);

  auto stmt = db->prepare("DELETE FROM transcription_history WHERE id = ?1");
  if (!stmt) return util::fail(stmt.error());
  if (auto bound = stmt->bind(1, id); !bound) return bound;
  if (auto done = stmt->run(); !done) return done;
  log::debug(kLogTarget, "Deleted history entry with id: {}", id);
  emit_history_updated();
  return {};
}

}  // namespace murmel::history
