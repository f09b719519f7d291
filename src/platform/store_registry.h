#pragma once
// StoreRegistry: one store per path in the process. The first open of a path
// reads its file; every later open of the same path returns the same store
// with its in-memory contents. The application owns one registry and passes
// it (or the stores it opened) to whoever needs them.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/json_file_store.h"
#include "platform/paths.h"

namespace murmel::platform {

class StoreRegistry {
 public:
  // Relative paths are resolved against paths.app_data_dir(); `paths` is not
  // owned and must outlive the registry.
  explicit StoreRegistry(const Paths& paths, JsonFileStoreOptions options = {});
  ~StoreRegistry();  // flushes every store it opened
  StoreRegistry(const StoreRegistry&) = delete;
  StoreRegistry& operator=(const StoreRegistry&) = delete;

  // Fails only when a relative path cannot be resolved to a folder.
  util::Result<std::shared_ptr<Store>> open(const std::filesystem::path& path);

  // Writes the pending changes of every store; the first error is returned.
  util::Status flush_all();

 private:
  const Paths& paths_;
  const JsonFileStoreOptions options_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<JsonFileStore>> stores_;
};

}  // namespace murmel::platform
