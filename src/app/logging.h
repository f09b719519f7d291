#pragma once
// The program's two log targets: the console (standard output, filtered by
// MURMEL_LOG) and the file "murmel.log" in the log folder (filtered by the
// file level).
#include <filesystem>
#include <memory>

#include "util/log_filter.h"
#include "util/result.h"

namespace murmel::app {

inline constexpr const char* kLogFileName = "murmel.log";
inline constexpr const char* kLibTarget = "murmel_lib";

// The console filter from the MURMEL_LOG environment variable (read once).
std::shared_ptr<const log::ConsoleFilter> console_filter_from_environment();

// Creates the log folder when missing, opens the file and installs both
// targets and the filters; then logs the filter's warning, if any. Fails
// when the folder or the file cannot be created.
util::Status start_logging(std::shared_ptr<const log::ConsoleFilter> console, const std::filesystem::path& log_dir);

// Writes out what the log targets hold, before the process leaves.
void flush_logging();

}  // namespace murmel::app
