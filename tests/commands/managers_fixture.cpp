/*
 * Implements two test helpers. SchemeOpener stands in for the desktop opener: it records every
 * request under one mutex and accepts or refuses each one by a simple rule. ManagersFixture builds
 * the model, transcription and history managers over the fixture's store, events and paths, then
 * registers them with the application state so commands can find them by type. The recording
 * manager is built only on its first request, so a test can set up devices and settings
 * beforehand. add_history_entry writes history rows straight into the database, bypassing the
 * manager, so tests can start from a known table.
 */
#include "managers_fixture.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <sqlite3.h>

#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"

namespace murmel::commands::test {

// The URL is recorded before it is checked, so refused requests still show up in requests().
util::Status SchemeOpener::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  requests_.emplace_back(url);
  const auto colon = url.find(':');
  // The scheme is the text before the first colon. For example, "mailto:a@b" gives "mailto", which
  // the default list accepts, and "file:/x" gives "file", which it refuses. A URL with no colon
  // gives an empty scheme, which is refused unless the list holds an empty entry.
  const std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  if (std::find(schemes_.begin(), schemes_.end(), scheme) == schemes_.end())
    return util::fail("Refusing to open a URL of scheme '" + scheme + "'");
  return util::ok();
}

// The path is recorded before the check, as open_url does.
util::Status SchemeOpener::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  requests_.push_back(path.string());
  std::error_code ec;
  // The error_code overload makes exists() report false instead of throwing when the path can't be
  // examined, so an unreadable path is refused as missing.
  if (!std::filesystem::exists(path, ec)) return util::fail("No such file or folder: " + path.string());
  return util::ok();
}

// The request is recorded even when the call is set to fail, so a test can see the attempt.
util::Status SchemeOpener::open_microphone_settings() {
  std::lock_guard lock(mutex_);
  requests_.emplace_back("microphone-settings");
  if (settings_error_) return util::fail(*settings_error_);
  return util::ok();
}

// Passing nullopt makes later calls succeed again.
void SchemeOpener::fail_settings_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  settings_error_ = std::move(error);
}

// Returns a copy taken under the lock, so the caller can read it while other threads keep
// recording.
std::vector<std::string> SchemeOpener::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Members are initialised in declaration order and player is declared before feedback, so player
// already exists when feedback takes it. Media and portable come from the MediaFolders base, which
// is constructed before both.
ManagersFixture::ManagersFixture(ManagersOptions options)
    : player(std::make_shared<platform::fake::FakeSoundPlayer>(
          options.sound_clock ? options.sound_clock : util::system_clock(), options.sound_length)),
      feedback(std::make_shared<pipeline::FeedbackSounds>(store, media, player, portable)) {
  // The download base and CA file point at the local HTTPS server, so downloads verify against
  // that server's certificate.
  models::ModelManagerOptions model_options;
  model_options.download_base = server.base_url();
  model_options.http.ca_file = server.ca_file();
  model_options.http.idle_limit = std::chrono::seconds(30);
  // The catalogue holds just this one entry, so get_available_models answers with exactly one
  // model.
  models::ModelInfo tiny;
  tiny.id = kTinyModel;
  tiny.name = "Tiny";
  tiny.description = "A one-file model";
  tiny.filename = "tiny.bin";
  tiny.url = server.base_url() + "/tiny.bin";
  tiny.size_mb = 1;
  tiny.accuracy_score = 0.8f;
  tiny.speed_score = 0.9f;
  tiny.supported_languages = {"pt", "en"};
  model_options.catalogue = std::vector<models::ModelInfo>{tiny};
  // The route serves kTinyBody, so a test can compare the installed file byte for byte.
  server.route("/tiny.bin", test_support::Route{.body = kTinyBody});
  // create reports failure through its result, so an error is turned into an exception and the
  // fixture fails at construction.
  auto made_models = models::ModelManager::create(paths, store, events, model_options, portable);
  if (!made_models) throw std::runtime_error("model manager: " + made_models.error());
  model_manager = *made_models;

  transcription::TranscriptionManagerDeps deps;
  deps.settings_store = store;
  deps.events = events;
  // The catalogue wraps model_manager, so it has to be built after the model manager exists.
  deps.catalog = std::make_shared<transcription::ModelManagerCatalog>(model_manager);
  deps.engine_loader = std::make_shared<transcription::SondrelEngineLoader>();
  transcription_manager = std::make_shared<transcription::TranscriptionManager>(std::move(deps));

  history::HistoryManager::Services history_services{store, events, util::system_clock(), exporter};
  auto made_history = history::HistoryManager::create(paths, portable, std::move(history_services));
  if (!made_history) throw std::runtime_error("history manager: " + made_history.error());
  history_manager = *made_history;

  // Registered by interface type, so commands look them up this way. The recording manager isn't
  // registered here; recording_manager() registers it on first use.
  state.manage<platform::AudioHost>(host);
  state.manage<platform::SoundPlayer>(player);
  state.manage<platform::Consent>(consent);
  state.manage<platform::Opener>(opener);
  state.manage<pipeline::FeedbackSounds>(feedback);
  state.manage<models::ModelManager>(model_manager);
  state.manage<transcription::TranscriptionManager>(transcription_manager);
  state.manage<history::HistoryManager>(history_manager);
}

// The destructor body runs before any member or base is destroyed, so pending tasks still find
// every manager alive.
ManagersFixture::~ManagersFixture() { runtime->run_pending(); }

// The first call builds the manager and registers it in state. Later calls return the cached one.
std::shared_ptr<audio::AudioRecordingManager> ManagersFixture::recording_manager() {
  if (recording_) return recording_;
  audio::RecordingManagerServices services;
  services.settings = store;
  // A raw pointer to the media base, which lives as long as the fixture.
  services.paths = &media;
  services.audio_host = host;
  services.events = events;
  services.mute = mute;
  services.feedback = feedback;
  services.clock = util::system_clock();
  recording_ = std::make_shared<audio::AudioRecordingManager>(std::move(services));
  state.manage<audio::AudioRecordingManager>(recording_);
  return recording_;
}

platform::fake::FakeDeviceSpec ManagersFixture::microphone(std::string name) {
  platform::fake::FakeDeviceSpec device;
  device.name = std::move(name);
  device.ranges = platform::fake::ranges_at(16000, 1);
  device.default_config = {1, 16000, platform::SampleFormat::F32};
  return device;
}

// Writes a small file named file_name into the recordings folder, then inserts the row. For
// ("murmel-100.wav", 100, "primeira") the row gets title "Recording murmel-100.wav" and saved 0.
std::int64_t ManagersFixture::add_history_entry(const std::string& file_name, std::int64_t timestamp,
                                                const std::string& text) {
  std::ofstream(history_manager->recordings_dir() / file_name, std::ios::binary) << "RIFF....WAVE";
  sqlite3* db = nullptr;
  if (sqlite3_open(history_manager->db_path().c_str(), &db) != SQLITE_OK) throw std::runtime_error("open history.db");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text) "
                     "VALUES (?1, ?2, 0, ?3, ?4)",
                     -1, &insert, nullptr);
  // SQLITE_TRANSIENT makes SQLite copy each string. This matters for the title, whose temporary
  // string is destroyed at the end of its statement.
  sqlite3_bind_text(insert, 1, file_name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 2, timestamp);
  sqlite3_bind_text(insert, 3, ("Recording " + file_name).c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 4, text.c_str(), -1, SQLITE_TRANSIENT);
  // The statement is finalized and the connection closed before rc is checked, so neither is left
  // open when the exception is thrown.
  const int rc = sqlite3_step(insert);
  sqlite3_finalize(insert);
  // The row id is read before the connection closes, since it belongs to that connection.
  const auto id = sqlite3_last_insert_rowid(db);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error("insert history row");
  return id;
}

}  // namespace murmel::commands::test
