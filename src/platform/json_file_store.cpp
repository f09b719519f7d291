// First cut: bodies follow.
#include "platform/json_file_store.h"

namespace murmel::platform {
std::shared_ptr<JsonFileStore> JsonFileStore::open(std::filesystem::path path, JsonFileStoreOptions options) {
  return std::make_shared<JsonFileStore>(PrivateTag{}, std::move(path), std::move(options));
}
JsonFileStore::JsonFileStore(PrivateTag, std::filesystem::path path, JsonFileStoreOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}
JsonFileStore::~JsonFileStore() = default;
const std::filesystem::path& JsonFileStore::path() const { return path_; }
std::optional<Store::Value> JsonFileStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}
void JsonFileStore::set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  values_[std::string(key)] = std::move(value);
}
void JsonFileStore::update(std::string_view key, const Change& change) {
  std::lock_guard u(update_mutex_);
  if (auto v = change(get(key))) set(key, std::move(*v));
}
util::Status JsonFileStore::keep_bad_copy() { return {}; }
util::Status JsonFileStore::flush() { return {}; }
std::uint64_t JsonFileStore::saves() const { return 0; }
bool JsonFileStore::wait_for_saves(std::uint64_t, std::chrono::milliseconds) const { return false; }
}  // namespace murmel::platform
