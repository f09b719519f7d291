/*
 * Makes model switches one at a time, using a loading flag shared with the transcription service,
 * and keeps the selected-model setting in step with what is loaded. A LoadingGuard marks the flag
 * busy for as long as it lives. apply_model_selection holds one guard across validation, the
 * settings update and the load, and puts back the earlier selection if the load fails.
 * release_selection_for_deletion unloads and clears the selection only when the model being
 * deleted is the selected one.
 */
#include "models/model_selection.h"

#include <algorithm>

#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::models {

namespace {
constexpr const char* kSelectionLog = kModelCommandsLogTarget;
}

std::unique_ptr<LoadingGuard> LoadingGuard::try_take(std::shared_ptr<LoadingFlag> flag) {
  std::lock_guard lock(flag->mutex);
  // A second caller gets null straight away instead of waiting; apply_model_selection turns that
  // into an "already in progress" failure.
  if (flag->is_loading) return nullptr;
  flag->is_loading = true;
  return std::unique_ptr<LoadingGuard>(new LoadingGuard(std::move(flag)));
}

LoadingGuard::~LoadingGuard() {
  std::lock_guard lock(flag_->mutex);
  flag_->is_loading = false;
  // Wakes every thread waiting on loading_condvar for the current load to end.
  flag_->loading_condvar.notify_all();
}

util::Status apply_model_selection(ModelManager& models, TranscriptionService& transcription,
                                   const std::string& model_id) {
  auto guard = LoadingGuard::try_take(transcription.loading_flag());
  if (!guard) return util::fail("Model load already in progress");

  auto entry = models.get_model_info(model_id);
  if (!entry) return util::fail("Model not found: " + model_id);
  // A known model that is not on disk is refused before any setting changes.
  if (!entry->is_downloaded) return util::fail("Model not downloaded: " + model_id);

  platform::Store& store = models.settings_store();
  // Read, change and write as one step, so a setting changed meanwhile by
  // another command is not lost.
  std::string previous;
  bool load = true;
  const auto& languages = entry->supported_languages;
  settings::update_settings(store, [&](settings::AppSettings& s) {
    previous = s.selected_model;
    s.selected_model = model_id;
    // An empty language list counts as supporting every language, so the chosen language is kept;
    // "auto" is never reset.
    if (s.selected_language != "auto" && !languages.empty() &&
        std::find(languages.begin(), languages.end(), s.selected_language) == languages.end()) {
      log::info(kSelectionLog, "Resetting language from '{}' to 'auto' (not supported by {})", s.selected_language, model_id);
      s.selected_language = "auto";
    }
    // With unload set to Immediately, a model would be unloaded right after loading, so selecting
    // only records the choice and announces it.
    load = s.model_unload_timeout != settings::ModelUnloadTimeout::Immediately;
  });

  if (!load) {
    (void)transcription.emit_model_state(ModelStateEvent{"selection_changed", model_id, entry->name, std::nullopt});
    log::info(kSelectionLog, "Model selection changed to {} (not loading \u2014 unload set to Immediately).", model_id);
    return util::ok();
  }

  util::Status loaded = transcription.load_model(model_id);
  if (loaded) return loaded;
  // Puts back the earlier selection, which may be empty, so the setting does not name a model that
  // failed to load.
  settings::update_settings(store, [&](settings::AppSettings& s) { s.selected_model = previous; });
  return loaded;
}

void release_selection_for_deletion(ModelManager& models, TranscriptionService& transcription,
                                    const std::string& model_id) {
  platform::Store& store = models.settings_store();
  // Deleting any model other than the selected one leaves the loaded model and the setting
  // untouched.
  if (settings::get_settings(store).selected_model != model_id) return;
  transcription.unload_model();
  settings::update_settings(store, [](settings::AppSettings& s) { s.selected_model.clear(); });
}

}  // namespace murmel::models
