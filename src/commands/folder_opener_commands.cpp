/*
 * Opens the data, recordings and log folders with the Opener required from the app state.
 * open_folder holds the shared steps: a failed folder lookup is passed on with its own text, and
 * only a failure of the opener gets the per-folder phrase.
 */
#include "commands/folder_opener_commands.h"

#include "commands/folder_commands.h"
#include "platform/opener.h"

namespace murmel::commands {
namespace {

util::Status open_folder(const AppHandle& app, const util::Result<std::filesystem::path>& folder,
                         std::string_view failure) {
  if (!folder) return util::fail(folder.error());
  auto opened = app.state.require<platform::Opener>()->open_path(path_text(*folder));
  if (!opened) return util::fail(std::string(failure) + opened.error());
  return util::ok();
}

}  // namespace

util::Status open_recordings_folder(const AppHandle& app, platform::Paths& paths) {
  auto dir = app_data_folder(paths);
  // Only a resolved folder gets the subfolder appended; a failed lookup keeps its text, so the
  // recordings phrase never precedes it.
  if (dir) dir = *dir / "recordings";
  return open_folder(app, dir, "Failed to open recordings folder: ");
}

util::Status open_log_dir(const AppHandle& app, platform::Paths& paths) {
  return open_folder(app, log_folder(paths), "Failed to open log directory: ");
}

util::Status open_app_data_dir(const AppHandle& app, platform::Paths& paths) {
  return open_folder(app, app_data_folder(paths), "Failed to open app data directory: ");
}

}  // namespace murmel::commands
