/*
 * Builds the built-in model list. Its one entry, the Parakeet V3 model, is a folder model fetched
 * as an archive, with its download address formed from the given base and the archive path.
 */
#include "models/model_catalogue.h"

namespace murmel::models {

std::vector<ModelInfo> built_in_catalogue(std::string_view download_base) {
  ModelInfo parakeet;
  parakeet.id = kParakeetV3Id;
  parakeet.name = "Parakeet V3";
  parakeet.description = "Fast and accurate. Supports 25 European languages.";
  parakeet.filename = kParakeetV3Filename;
  // The base carries no trailing slash and the path starts with one, so simple concatenation
  // yields one separator.
  parakeet.url = std::string(download_base) + std::string(kParakeetV3ArchivePath);
  parakeet.size_mb = 478;
  // Marks the download as an archive: download_model hands it to extract_model rather than
  // renaming the file into place.
  parakeet.is_directory = true;
  parakeet.engine_type = EngineType::Parakeet;
  parakeet.accuracy_score = 0.8f;
  parakeet.speed_score = 0.85f;
  parakeet.supports_translation = false;
  parakeet.is_recommended = true;
  parakeet.supported_languages = {"bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr",
                                  "de", "el", "hu", "it", "lv", "lt", "mt", "pl", "pt",
                                  "ro", "sk", "sl", "es", "sv", "ru", "uk"};
  parakeet.supports_language_selection = false;
  parakeet.is_custom = false;
  return {parakeet};
}

}  // namespace murmel::models
