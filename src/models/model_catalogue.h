#pragma once
// The built-in catalogue and the one place that names download addresses.
#include <string>
#include <string_view>
#include <vector>

#include "models/model_info.h"

namespace murmel::models {

// Scheme and host every catalogue download address starts with.
inline constexpr std::string_view kModelDownloadBase = MURMEL_MODEL_DOWNLOAD_BASE;

inline constexpr std::string_view kParakeetV3Id = "parakeet-tdt-0.6b-v3";
inline constexpr std::string_view kParakeetV3Filename = "parakeet-tdt-0.6b-v3-int8";
inline constexpr std::string_view kParakeetV3ArchivePath = "/parakeet-v3-int8.tar.gz";

// The built-in entries, their addresses under `download_base` (no trailing slash).
std::vector<ModelInfo> built_in_catalogue(std::string_view download_base = kModelDownloadBase);

}  // namespace murmel::models
