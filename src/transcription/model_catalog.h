#pragma once
// What the transcription manager reads of the model catalogue: one entry by
// id and the models folder. ModelManagerCatalog adapts the ModelManager.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmel::transcription {

struct CatalogEntry {
  std::string name;      // display name, copied into model-state events
  std::string filename;  // file or folder inside the models folder
  bool is_downloaded = false;
  bool is_downloading = false;
  bool is_directory = false;
  std::vector<std::string> supported_languages;
};

class ModelCatalog {
 public:
  virtual ~ModelCatalog() = default;
  // A copy of the entry, or none when the catalogue has no such id.
  virtual std::optional<CatalogEntry> get_model_info(const std::string& model_id) const = 0;
  virtual std::filesystem::path models_dir() const = 0;
};

}  // namespace murmel::transcription
