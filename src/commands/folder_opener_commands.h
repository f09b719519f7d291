#pragma once
// Opening the data, recordings and log folders in the desktop's file
// manager. None of them creates its folder.
#include "commands/app_handle.h"
#include "platform/paths.h"
#include "util/result.h"

namespace murmel::commands {

util::Status open_recordings_folder(const AppHandle& app, platform::Paths& paths);
util::Status open_log_dir(const AppHandle& app, platform::Paths& paths);
util::Status open_app_data_dir(const AppHandle& app, platform::Paths& paths);

}  // namespace murmel::commands
