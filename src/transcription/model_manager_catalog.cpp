/*
 * Copies the ModelManager's record for an id, field by field, into a CatalogEntry, and gives none
 * when the manager has no such model.
 */
#include "transcription/model_manager_catalog.h"

namespace murmel::transcription {

std::optional<CatalogEntry> ModelManagerCatalog::get_model_info(const std::string& model_id) const {
  auto info = models_->get_model_info(model_id);
  if (!info) return std::nullopt;
  return CatalogEntry{info->name, info->filename, info->is_downloaded, info->is_downloading, info->is_directory,
                      info->supported_languages};
}

}  // namespace murmel::transcription
