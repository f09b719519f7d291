#pragma once
// Simplified/Traditional Chinese conversion of a transcript for the
// languages "zh-Hans" and "zh-Hant", with OpenCC's Taiwan-phrase configurations.
#include <filesystem>
#include <optional>
#include <string>

#include "settings/app_settings.h"

namespace murmel::pipeline {

// Where Debian's opencc data keeps the configurations.
inline const std::filesystem::path kOpenccConfigDir = "/usr/share/opencc";

// The converted text, or none: another language, or a converter that cannot
// be made (logged; the caller keeps the original text).
std::optional<std::string> maybe_convert_chinese_variant(const settings::AppSettings& settings, const std::string& text,
                                                         const std::filesystem::path& config_dir = kOpenccConfigDir);

}  // namespace murmel::pipeline
