/*
 * Adapts a shared ModelManager to the ModelCatalog interface: get_model_info converts its record
 * and models_dir forwards the call directly. The shared_ptr keeps the manager alive for as long as
 * the catalogue exists.
 */
#pragma once
// The ModelManager as the transcription manager's ModelCatalog.
#include <memory>

#include "models/model_manager.h"
#include "transcription/model_catalog.h"

namespace murmel::transcription {

class ModelManagerCatalog final : public ModelCatalog {
 public:
  explicit ModelManagerCatalog(std::shared_ptr<models::ModelManager> models) : models_(std::move(models)) {}

  std::optional<CatalogEntry> get_model_info(const std::string& model_id) const override;
  std::filesystem::path models_dir() const override { return models_->models_dir(); }

 private:
  std::shared_ptr<models::ModelManager> models_;
};

}  // namespace murmel::transcription
