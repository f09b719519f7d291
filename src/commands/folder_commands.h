#pragma once
// The data and log folders: their paths as text.
#include <filesystem>
#include <string>

#include "commands/app_handle.h"
#include "platform/paths.h"
#include "util/result.h"

namespace murmel::commands {

util::Result<std::string> get_app_dir_path(const AppHandle& app, platform::Paths& paths);
// The folder need not exist.
util::Result<std::string> get_log_dir_path(const AppHandle& app, platform::Paths& paths);

// Bytes that are not UTF-8 read as U+FFFD.
std::string path_text(const std::filesystem::path& path);
// The folders, or the commands' failure texts.
util::Result<std::filesystem::path> app_data_folder(const platform::Paths& paths);
util::Result<std::filesystem::path> log_folder(const platform::Paths& paths);

}  // namespace murmel::commands
