/*
 * Keeps one JsonFileStore per normalised path, so every caller of a path shares its in-memory
 * values. The destructor flushes them all and drops the status.
 */
#include "platform/store_registry.h"

namespace murmel::platform {

StoreRegistry::StoreRegistry(const Paths& paths, JsonFileStoreOptions options)
    : paths_(paths), options_(std::move(options)) {}

StoreRegistry::~StoreRegistry() { flush_all(); }

util::Result<std::shared_ptr<Store>> StoreRegistry::open(const std::filesystem::path& path) {
  std::filesystem::path full = path;
  if (full.is_relative()) {
    auto base = paths_.app_data_dir();
    if (!base) return util::fail(base.error());
    full = *base / path;
  }
  // Lexical only: "a/../s.json" and "s.json" meet, but a link to the file does not.
  full = full.lexically_normal();
  std::lock_guard lock(mutex_);
  auto it = stores_.find(full);
  if (it != stores_.end()) return std::shared_ptr<Store>(it->second);
  // Opened under the lock, so two threads opening one path get the same store.
  auto store = JsonFileStore::open(full, options_);
  stores_.emplace(full, store);
  return std::shared_ptr<Store>(store);
}

util::Status StoreRegistry::flush_all() {
  std::vector<std::shared_ptr<JsonFileStore>> stores;
  {
    std::lock_guard lock(mutex_);
    for (auto& [path, store] : stores_) stores.push_back(store);
  }
  util::Status first;
  for (auto& store : stores) {
    auto status = store->flush();
    if (!status && first) first = status;
  }
  return first;
}

}  // namespace murmel::platform
