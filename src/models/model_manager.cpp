/*
 * Keeps the in-memory catalogue of speech models in step with the models folder on disk and does
 * the housekeeping around it. create resolves the folder and builds the manager, then runs
 * migration, a rescan and selection settling in that order, so a migrated model counts as
 * downloaded before any model is auto-selected. The rescan, cancellation and deletion read or
 * rewrite the shared entries under available_models_mutex_. Running downloads are known only
 * through cancel_flags_, and extractions in progress only through extracting_models_, each behind
 * its own mutex. Cancellation and deletion signal a running download by setting its flag; they do
 * not wait for it.
 */
#include "models/model_manager.h"

#include <system_error>

#include "models/copy_dir.h"
#include "settings/settings_store.h"
#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::models {

namespace fs = std::filesystem;

namespace {

constexpr const char* kT = kModelLogTarget;

// The error_code overloads used here turn a filesystem error into false instead of throwing, so an
// unreadable path counts as absent or not a folder.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Appends the suffix to the whole name rather than replacing an extension, e.g. "model.bin" with
// ".partial" gives "model.bin.partial".
fs::path with_suffix(const fs::path& dir, const std::string& filename, std::string_view suffix) {
  return dir / (filename + std::string(suffix));
}

}  // namespace

bool ModelManager::is_installed(const ModelInfo& entry, const fs::path& model_path) {
  // Example: a folder entry whose path is a plain file gives false, and so does a file entry whose
  // path is a folder.
  return path_exists(model_path) && is_folder(model_path) == entry.is_directory;
}

util::Result<std::shared_ptr<ModelManager>> ModelManager::create(const platform::Paths& paths,
                                                                  std::shared_ptr<platform::Store> settings,
                                                                  std::shared_ptr<platform::Events> events,
                                                                  ModelManagerOptions options,
                                                                  const platform::PortableDataDir& portable) {
  auto data_dir = platform::resolve_app_data_dir(paths, portable);
  if (!data_dir) return util::fail("Failed to get app data dir: " + data_dir.error());
  fs::path models_dir = *data_dir / "models";
  std::error_code ec;
  // Only a missing path is created; an existing path of any kind is accepted as it is.
  if (!fs::exists(models_dir, ec)) {
    fs::create_directories(models_dir, ec);
    if (ec) return util::fail(ec.message());
  }
  // A catalogue given in the options replaces the built-in list as a whole; the two are not
  // merged.
  std::vector<ModelInfo> catalogue =
      options.catalogue ? *options.catalogue : built_in_catalogue(options.download_base);
  // The constructor is private, so std::make_shared cannot reach it and plain new is used.
  std::shared_ptr<ModelManager> manager(
      new ModelManager(std::move(models_dir), std::move(settings), std::move(events), std::move(options),
                       std::move(catalogue)));
  // Migration must come before the rescan so the copied model is marked downloaded. The rescan
  // must come before settling so auto-selection sees current is_downloaded values.
  manager->migrate_shipped_model(paths);
  manager->update_download_status();
  manager->settle_selection();
  return manager;
}

ModelManager::ModelManager(fs::path models_dir, std::shared_ptr<platform::Store> settings,
                           std::shared_ptr<platform::Events> events, ModelManagerOptions options,
                           std::vector<ModelInfo> catalogue)
    : models_dir_(std::move(models_dir)),
      settings_(std::move(settings)),
      events_(std::move(events)),
      options_(std::move(options)) {
  for (auto& entry : catalogue) {
    // The id is copied first because argument evaluation order is unspecified, and moving the
    // entry could empty entry.id before it is read. With duplicate ids, emplace keeps the first
    // entry and drops the later ones.
    std::string id = entry.id;
    available_models_.emplace(std::move(id), std::move(entry));
  }
}

void ModelManager::migrate_shipped_model(const platform::Paths& paths) {
  const std::string filename(kParakeetV3Filename);
  fs::path target = models_dir_ / filename;
  // Any existing path under the name, file or folder, stops the migration, so a model already
  // present is never overwritten.
  if (path_exists(target)) return;
  auto resources = paths.resource_dir();
  if (!resources) return;
  fs::path source = *resources / "models" / filename;
  // A plain file at the source is ignored; only a folder is migrated.
  if (!path_exists(source) || !is_folder(source)) return;

  log::info(kT, "Migrating bundled Parakeet V3 from {} to {}", util::quoted_path(source), util::quoted_path(target));
  // Copied under the extraction name and renamed at the end, so that a
  // half-copied tree is never taken for an installed model.
  fs::path temp = with_suffix(models_dir_, filename, ".extracting");
  std::error_code ec;
  // Clears whatever an earlier interrupted migration left under the temporary name before copying
  // into it.
  fs::remove_all(temp, ec);
  util::Status copied = copy_dir_recursive(source, temp);
  if (copied) {
    fs::rename(temp, target, ec);
    // A failed rename turns the status into a failure, so the temporary copy is removed below
    // instead of lingering.
    if (ec) copied = util::fail(ec.message());
  }
  if (!copied) {
    log::warn(kT, "Failed to migrate bundled Parakeet V3: {}", copied.error());
    fs::remove_all(temp, ec);
  }
}

void ModelManager::settle_selection() {
  // s is a local copy. Clearing its selection below lets the auto-selection step run in the same
  // call.
  settings::AppSettings s = settings::get_settings(*settings_);
  if (!s.selected_model.empty()) {
    bool known;
    {
      std::lock_guard lock(available_models_mutex_);
      known = available_models_.contains(s.selected_model);
    }
    if (!known) {
      log::info(kT, "Selected model '{}' not found in available models, clearing selection", s.selected_model);
      const std::string stale = s.selected_model;
      s.selected_model.clear();
      // Cleared only if nobody chose another model meanwhile.
      settings::update_settings(*settings_, [&](settings::AppSettings& stored) {
        if (stored.selected_model == stale) stored.selected_model.clear();
      });
    }
  }
  if (!s.selected_model.empty()) return;
  std::lock_guard lock(available_models_mutex_);
  // The map is ordered by id, so the first downloaded entry in id order is chosen. If nothing is
  // downloaded, the selection stays empty.
  for (const auto& [id, entry] : available_models_) {
    if (!entry.is_downloaded) continue;
    log::info(kT, "Auto-selecting model: {} ({})", entry.id, entry.name);
    settings::update_settings(*settings_, [&](settings::AppSettings& stored) { stored.selected_model = entry.id; });
    log::info(kT, "Successfully auto-selected model: {}", entry.id);
    break;
  }
}

void ModelManager::update_download_status() {
  // Taken before extracting_mutex_ below, following the lock order declared with the members.
  std::lock_guard lock(available_models_mutex_);
  for (auto& [id, entry] : available_models_) {
    fs::path model_path = models_dir_ / entry.filename;
    fs::path partial_path = with_suffix(models_dir_, entry.filename, ".partial");
    if (entry.is_directory) {
      fs::path extracting_path = with_suffix(models_dir_, entry.filename, ".extracting");
      {
        // Held across the check and the removal: an extraction that starts
        // in between would otherwise lose its folder.
        std::lock_guard extracting_lock(extracting_mutex_);
        // An extraction folder with no entry in extracting_models_ belongs to an extraction that
        // ended without finishing.
        if (!extracting_models_.contains(entry.id) && path_exists(extracting_path)) {
          log::warn(kT, "Cleaning up interrupted extraction for model: {}", entry.id);
          std::error_code ec;
          fs::remove_all(extracting_path, ec);
        }
      }
    }
    entry.is_downloaded = is_installed(entry, model_path);
    // Reset for every entry, including one whose download is still running; download_running reads
    // cancel_flags_ and is not affected.
    entry.is_downloading = false;
    std::error_code ec;
    // If there is no partial file, ec stays clear and the size is 0. If sizing the file fails, the
    // reported size is also 0.
    std::uintmax_t size = path_exists(partial_path) ? fs::file_size(partial_path, ec) : 0;
    entry.partial_size = ec ? 0 : size;
  }
}

std::vector<ModelInfo> ModelManager::get_available_models() const {
  std::lock_guard lock(available_models_mutex_);
  std::vector<ModelInfo> out;
  out.reserve(available_models_.size());
  // Entries are copied, so callers never hold a reference into the map after the lock is released.
  for (const auto& [id, entry] : available_models_) out.push_back(entry);
  return out;
}

std::optional<ModelInfo> ModelManager::get_model_info(std::string_view model_id) const {
  std::lock_guard lock(available_models_mutex_);
  // The view is turned into a string because the map's key comparison is not transparent.
  auto it = available_models_.find(std::string(model_id));
  if (it == available_models_.end()) return std::nullopt;
  return it->second;
}

bool ModelManager::download_running(const std::string& model_id) const {
  std::lock_guard lock(cancel_mutex_);
  return cancel_flags_.contains(model_id);
}

void ModelManager::emit(std::string_view event, const platform::EventPayload& payload) {
  (void)events_->emit(event, payload);  // a failed emission changes nothing
}

void ModelManager::set_downloading(const std::string& model_id, bool downloading) {
  std::lock_guard lock(available_models_mutex_);
  // An id that is not in the catalogue is ignored.
  if (auto it = available_models_.find(model_id); it != available_models_.end()) {
    it->second.is_downloading = downloading;
  }
}

void ModelManager::set_extracting(const std::string& model_id, bool extracting) {
  std::lock_guard lock(extracting_mutex_);
  if (extracting) {
    // Set semantics: inserting an id twice is harmless, and one erase clears it.
    extracting_models_.insert(model_id);
  } else {
    extracting_models_.erase(model_id);
  }
}

void ModelManager::cancel_download(const std::string& model_id) {
  log::debug(kT, "ModelManager: cancel_download called for: {}", model_id);
  {
    // This scope ends before set_downloading runs, so cancel_mutex_ is never held together with
    // available_models_mutex_.
    std::lock_guard lock(cancel_mutex_);
    if (auto it = cancel_flags_.find(model_id); it != cancel_flags_.end()) {
      // The download keeps its own handle to this flag and checks it; cancelling only sets it and
      // returns without waiting.
      it->second->store(true);
      log::info(kT, "Cancellation flag set for: {}", model_id);
    } else {
      log::warn(kT, "No active download found for: {}", model_id);
    }
  }
  set_downloading(model_id, false);
  update_download_status();
  // Emitted even when no download was found, so the front end always hears back.
  emit(kDownloadCancelledEvent, model_id);
  log::info(kT, "Download cancellation initiated for: {}", model_id);
}

util::Status ModelManager::delete_model(const std::string& model_id) {
  log::debug(kT, "ModelManager: delete_model called for: {}", model_id);
  // A copy of the entry is taken, so no lock is held during the filesystem work below.
  auto entry = get_model_info(model_id);
  if (!entry) return util::fail("Model not found: " + model_id);
  log::debug(kT, "ModelManager: Found model info: {}", debug_text(*entry));

  // A download still writing the files would bring them back: stop it first.
  {
    std::lock_guard lock(cancel_mutex_);
    // Released before the rescan or the map erase below, keeping cancel_mutex_ apart from
    // available_models_mutex_.
    if (auto it = cancel_flags_.find(model_id); it != cancel_flags_.end()) it->second->store(true);
  }

  fs::path model_path = models_dir_ / entry->filename;
  fs::path partial_path = with_suffix(models_dir_, entry->filename, ".partial");
  log::debug(kT, "ModelManager: Model path: {}", util::quoted_path(model_path));
  log::debug(kT, "ModelManager: Partial path: {}", util::quoted_path(partial_path));

  // Whatever kind of path holds the model's name goes: one of the wrong kind
  // would otherwise block the next download and every later deletion.
  bool deleted = false;
  std::error_code ec;
  // A folder is removed with all its contents; anything else at the path is removed as a single
  // file.
  if (path_exists(model_path) && is_folder(model_path)) {
    log::info(kT, "Deleting model directory at: {}", util::quoted_path(model_path));
    fs::remove_all(model_path, ec);
    if (ec) return util::fail(ec.message());
    log::info(kT, "Model directory deleted successfully");
    deleted = true;
  } else if (path_exists(model_path)) {
    log::info(kT, "Deleting model file at: {}", util::quoted_path(model_path));
    fs::remove(model_path, ec);
    if (ec) return util::fail(ec.message());
    log::info(kT, "Model file deleted successfully");
    deleted = true;
  }

  // Finding only a partial file still counts as a successful deletion. Finding neither the model
  // nor a partial file is the only "nothing found" failure.
  if (path_exists(partial_path)) {
    log::info(kT, "Deleting partial file at: {}", util::quoted_path(partial_path));
    fs::remove(partial_path, ec);
    if (ec) return util::fail(ec.message());
    log::info(kT, "Partial file deleted successfully");
  } else if (!deleted) {
    return util::fail("No model files found to delete");
  }

  // Custom entries leave the catalogue entirely, while built-in entries stay listed and the rescan
  // marks them not downloaded.
  if (entry->is_custom) {
    {
      std::lock_guard lock(available_models_mutex_);
      available_models_.erase(model_id);
    }
    log::debug(kT, "ModelManager: removed custom model from available models");
  } else {
    update_download_status();
    log::debug(kT, "ModelManager: download status updated");
  }
  // Emitted only after every removal above succeeded; any earlier failure returns before this
  // point.
  emit(kModelDeletedEvent, model_id);
  return util::ok();
}

}  // namespace murmel::models
