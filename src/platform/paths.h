#pragma once
// Paths: where the program keeps its data, finds its resources and writes logs.
#include <filesystem>
#include <mutex>
#include <optional>

#include "util/result.h"

namespace murmel::platform {

// The application identifier the per-user folders are named after.
inline constexpr const char* kAppIdentifier = "com.murmel.app";

class Paths {
 public:
  virtual ~Paths() = default;
  // The framework's per-user application data folder (never the portable one).
  virtual util::Result<std::filesystem::path> app_data_dir() const = 0;
  // The per-application log folder.
  virtual util::Result<std::filesystem::path> app_log_dir() const = 0;
  // The folder holding "resources/" content (the resources folder itself).
  virtual util::Result<std::filesystem::path> resource_dir() const = 0;
  // The folder of the running executable.
  virtual std::filesystem::path executable_dir() const = 0;
};

// The process-wide portable data folder: initialised once, at the very start,
// from the folder of the executable. Before initialisation it reads as none.
//
// An entry "portable" of any kind beside the executable (a dangling link
// too) selects the folder "Data" beside it, which is created when absent
// (a failed creation leaves the per-user folders in use, silently). A "Data"
// that exists but is not a folder is refused with a line on standard error.
class PortableDataDir {
 public:
  // Sets the cell from `exe_dir` (once; later calls change nothing) and
  // writes "[portable] data dir: <path>" to standard error when it selects
  // a folder. Returns the value the cell holds afterwards.
  const std::optional<std::filesystem::path>& initialise(const std::filesystem::path& exe_dir);
  // The cell's value; none when not initialised.
  std::optional<std::filesystem::path> get() const;

 private:
  mutable std::mutex mutex_;
  bool initialised_ = false;
  std::optional<std::filesystem::path> value_;
};

// The one cell of this process.
PortableDataDir& portable_data_dir();

// The portable folder when the cell holds one, else paths.app_data_dir().
// Creates nothing.
util::Result<std::filesystem::path> resolve_app_data_dir(const Paths& paths,
                                                         const PortableDataDir& portable = portable_data_dir());

// The log folder: "logs" in the portable folder, else paths.app_log_dir().
util::Result<std::filesystem::path> resolve_log_dir(const Paths& paths,
                                                    const PortableDataDir& portable = portable_data_dir());

// The web views' data folder: "webview" in the portable folder; none
// outside portable mode (the web view's own default).
std::optional<std::filesystem::path> portable_webview_dir(const PortableDataDir& portable = portable_data_dir());

}  // namespace murmel::platform
