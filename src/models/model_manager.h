#pragma once
// ModelManager: the speech-model catalogue, the models folder and what runs
// on it (downloads with resume, archive extraction, cancellation, deletion,
// migration of a model shipped in the resources, automatic selection).
// One per process, shared by handle; every method may be called from any thread.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/http_get.h"
#include "models/model_catalogue.h"
#include "models/model_info.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/store.h"
#include "util/clock.h"
#include "util/result.h"

namespace murmel::models {

inline constexpr const char* kModelLogTarget = "murmel_lib::managers::model";

// Event names of downloads, extraction and deletion.
inline constexpr const char* kDownloadProgressEvent = "model-download-progress";
inline constexpr const char* kDownloadCompleteEvent = "model-download-complete";
inline constexpr const char* kDownloadCancelledEvent = "model-download-cancelled";
inline constexpr const char* kExtractionStartedEvent = "model-extraction-started";
inline constexpr const char* kExtractionCompletedEvent = "model-extraction-completed";
inline constexpr const char* kExtractionFailedEvent = "model-extraction-failed";
inline constexpr const char* kModelDeletedEvent = "model-deleted";

struct ModelManagerOptions {
  // Scheme and host in front of every catalogue address.
  std::string download_base = std::string(kModelDownloadBase);
  // Trusted authorities and idle limit of the download client.
  HttpOptions http;
  // Monotonic time for the progress throttle.
  std::shared_ptr<util::Clock> clock = util::system_clock();
  // Replaces the built-in entries (tests); none: the built-in catalogue.
  std::optional<std::vector<ModelInfo>> catalogue;
};

class ModelManager {
 public:
  // Creates the models folder in the app data folder, migrates a model
  // shipped in the resources, rescans and settles the selected model.
  // `paths` is read only during the call; `settings` holds the settings record.
  static util::Result<std::shared_ptr<ModelManager>> create(
      const platform::Paths& paths, std::shared_ptr<platform::Store> settings,
      std::shared_ptr<platform::Events> events, ModelManagerOptions options = {},
      const platform::PortableDataDir& portable = platform::portable_data_dir());

  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

  const std::filesystem::path& models_dir() const { return models_dir_; }
  platform::Store& settings_store() const { return *settings_; }
  platform::Events& events() const { return *events_; }

  // Rescans the models folder: is_downloaded, partial_size, and is_downloading
  // (false for every entry); removes extraction folders nobody is filling.
  void update_download_status();

  // Copies of every entry (ordered by id).
  std::vector<ModelInfo> get_available_models() const;
  // A copy of the entry with exactly this id.
  std::optional<ModelInfo> get_model_info(std::string_view model_id) const;

  // Downloads (resuming a partial file) and installs the model; blocks for
  // the whole download. A cancelled download succeeds. A second call while a
  // download of the same model runs is refused.
  util::Status download_model(const std::string& model_id);

  // Asks a running download to stop; emits "model-download-cancelled" in every case.
  void cancel_download(const std::string& model_id);

  // Deletes the model's file or folder and its partial file; asks a running
  // download of it to stop first.
  util::Status delete_model(const std::string& model_id);

  // True while a download of the model runs (its own registration, which a
  // rescan does not touch).
  bool download_running(const std::string& model_id) const;

 private:
  ModelManager(std::filesystem::path models_dir, std::shared_ptr<platform::Store> settings,
               std::shared_ptr<platform::Events> events, ModelManagerOptions options,
               std::vector<ModelInfo> catalogue);

  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  // Whether the model path holds the entry's model: a folder for a folder
  // model, anything but a folder for a file model. A path of the other kind
  // counts as not installed, so a download replaces it.
  static bool is_installed(const ModelInfo& entry, const std::filesystem::path& model_path);

  void migrate_shipped_model(const platform::Paths& paths);
  void settle_selection();
  void emit(std::string_view event, const platform::EventPayload& payload);
  void set_downloading(const std::string& model_id, bool downloading);
  // Every way out of a download passes here.
  void end_download(const std::string& model_id, const CancelFlag& flag);
  util::Status extract_model(const ModelInfo& entry, const std::filesystem::path& partial_path);
  void set_extracting(const std::string& model_id, bool extracting);

  const std::filesystem::path models_dir_;
  const std::shared_ptr<platform::Store> settings_;
  const std::shared_ptr<platform::Events> events_;
  const ModelManagerOptions options_;

  // Lock order: available_models_mutex_ before extracting_mutex_;
  // cancel_mutex_ is never held with available_models_mutex_.
  mutable std::mutex available_models_mutex_;
  std::map<std::string, ModelInfo> available_models_;
  mutable std::mutex cancel_mutex_;
  std::map<std::string, CancelFlag> cancel_flags_;
  mutable std::mutex extracting_mutex_;
  std::set<std::string> extracting_models_;
};

}  // namespace murmel::models
