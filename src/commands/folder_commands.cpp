/*
 * Resolves the app data and log folders through the platform paths and turns them into text for
 * the page; each resolver puts a fixed phrase before the platform's error, and the two commands
 * forward that text unchanged.
 */
#include "commands/folder_commands.h"

#include "util/utf8.h"

namespace murmel::commands {

std::string path_text(const std::filesystem::path& path) { return util::utf8_lossy(path.native()); }

util::Result<std::filesystem::path> app_data_folder(const platform::Paths& paths) {
  auto dir = platform::resolve_app_data_dir(paths);
  // The prefix is added only here, so get_app_dir_path and the folder openers pass dir.error() on
  // without adding their own.
  if (!dir) return util::fail("Failed to get app data directory: " + dir.error());
  return *dir;
}

util::Result<std::filesystem::path> log_folder(const platform::Paths& paths) {
  auto dir = platform::resolve_log_dir(paths);
  if (!dir) return util::fail("Failed to get log directory: " + dir.error());
  return *dir;
}

util::Result<std::string> get_app_dir_path(const AppHandle&, platform::Paths& paths) {
  auto dir = app_data_folder(paths);
  if (!dir) return util::fail(dir.error());
  return path_text(*dir);
}

util::Result<std::string> get_log_dir_path(const AppHandle&, platform::Paths& paths) {
  auto dir = log_folder(paths);
  if (!dir) return util::fail(dir.error());
  return path_text(*dir);
}

}  // namespace murmel::commands
