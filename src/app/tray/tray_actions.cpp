/*
 * Carries out tray menu choices. handle_tray_menu_event maps an item id to quit, cancel, settings,
 * model unload, update check, last-transcript copy or a model choice. Services come from the
 * application state, and the required ones go through require_or_abort. A model choice only starts
 * a switch on TrayService; switch_model_from_tray applies a selection and then refreshes the menu.
 */
#include "app/tray/tray_actions.h"

#include <optional>

#include "app/logging.h"
#include "app/shutdown.h"
#include "app/tray/tray_menu.h"
#include "app/tray/tray_service.h"
#include "commands/shell_services.h"
#include "history/history_entry.h"
#include "history/history_manager.h"
#include "history/sqlite_connection.h"
#include "models/model_manager.h"
#include "models/model_selection.h"
#include "pipeline/cancellation.h"
#include "platform/clipboard.h"
#include "platform/store.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace murmel::app {
namespace {

// Exit code 0; the actual shutdown happens later on the main thread.
void quit(platform::AppState& app) { request_quit(app, 0); }

void show_settings(platform::AppState& app) {
  // Goes through the registered commands::MainWindow service; without one, only an error is
  // logged.
  if (auto window = app.try_get<commands::MainWindow>()) {
    window->show_main_window();
    return;
  }
  log::error(kLibTarget, "Main window not found. Webview labels: []");
}

void unload_model(platform::AppState& app) {
  auto manager = platform::require_or_abort<transcription::TranscriptionManager>(app);
  // Unloading when nothing is loaded only warns and changes nothing.
  if (!manager->is_loaded()) {
    log::warn(kLibTarget, "No model is currently loaded.");
    return;
  }
  manager->unload_model();
  log::info(kLibTarget, "Model unloaded via tray.");
}

// The update check is optional; without one registered, the choice is only logged at debug level.
void trigger_tray_update_check(platform::AppState& app) {
  if (auto updates = app.try_get<commands::UpdateCheck>()) {
    updates->trigger_update_check();
    return;
  }
  log::debug(kTrayLogTarget, "No update check is registered; nothing to check");
}

// Opens its own connection to the history database and reads only the row with the latest
// timestamp. An empty table gives an empty optional; an open, prepare, step or row-read error
// gives a failure.
util::Result<std::optional<history::HistoryEntry>> newest_entry(const history::HistoryManager& history) {
  auto db = history::sqlite::Connection::open(history.db_path());
  if (!db) return util::fail(db.error());
  auto stmt = db->prepare(std::string("SELECT ") + history::kHistoryEntryColumns +
                          " FROM transcription_history ORDER BY timestamp DESC LIMIT 1");
  if (!stmt) return util::fail(stmt.error());
  auto row = stmt->step();
  if (!row) return util::fail(row.error());
  // A false step result means there was no row.
  if (!*row) return std::optional<history::HistoryEntry>();
  auto entry = history::read_history_entry(*stmt);
  if (!entry) return util::fail(entry.error());
  return std::optional<history::HistoryEntry>(std::move(*entry));
}

void select_model(platform::AppState& app, std::string_view id) {
  // Strips the prefix: an id of the prefix followed by "abc" selects "abc". The caller passes only
  // ids that start with the prefix, so the substr stays in range.
  std::string model_id(id.substr(std::string_view(kModelSelectPrefix).size()));
  const auto settings = settings::get_settings(*platform::require_or_abort<platform::Store>(app));
  // Choosing the model that is already selected does nothing.
  if (model_id == settings.selected_model) return;
  platform::require_or_abort<TrayService>(app)->start_model_switch(std::move(model_id));
}

}  // namespace

void copy_last_transcript(platform::AppState& app) {
  auto history = platform::require_or_abort<history::HistoryManager>(app);
  auto entry = newest_entry(*history);
  if (!entry) {
    log::error(kTrayLogTarget, "Failed to fetch last transcription entry: {}", entry.error());
    return;
  }
  if (!*entry) {
    log::warn(kTrayLogTarget, "No transcription history entries available for tray copy.");
    return;
  }
  const auto& row = **entry;
  // The post-processed text is preferred when present; otherwise the raw transcription is copied.
  const std::string& text = row.post_processed_text ? *row.post_processed_text : row.transcription_text;
  if (auto copied = platform::require_or_abort<platform::Clipboard>(app)->write_text(text); !copied) {
    log::error(kTrayLogTarget, "Failed to copy last transcript to clipboard: {}", copied.error());
    return;
  }
  log::info(kTrayLogTarget, "Copied last transcript to clipboard via tray.");
}

void switch_model_from_tray(platform::AppState& app, const std::string& model_id) {
  auto models = platform::require_or_abort<models::ModelManager>(app);
  auto transcription = platform::require_or_abort<transcription::TranscriptionManager>(app);
  // The outcome is only logged, and the menu below is refreshed on success and failure alike.
  if (auto switched = models::apply_model_selection(*models, *transcription, model_id); switched) {
    log::info(kLibTarget, "Model switched to {} via tray.", model_id);
  } else {
    log::error(kLibTarget, "Failed to switch model via tray: {}", switched.error());
  }
  // The check mark and the submenu title follow what is stored now.
  platform::require_or_abort<TrayService>(app)->update_tray_menu(TrayIconState::Idle);
}

// Ids are compared exactly, in this order; an id that matches none of them and lacks the model
// prefix is ignored.
void handle_tray_menu_event(platform::AppState& app, std::string_view id) {
  if (id == kQuitItem) {
    quit(app);
  } else if (id == kCancelItem) {
    pipeline::cancel_current_operation(app);
  } else if (id == kSettingsItem) {
    show_settings(app);
  } else if (id == kUnloadModelItem) {
    unload_model(app);
  } else if (id == kCheckUpdatesItem) {
    trigger_tray_update_check(app);
  } else if (id == kCopyLastTranscriptItem) {
    copy_last_transcript(app);
  } else if (id.starts_with(kModelSelectPrefix)) {
    select_model(app, id);
  }
}

}  // namespace murmel::app
