#pragma once
// Store: a key-value store kept in one JSON file ("settings_store.json" for
// the settings). Values live in memory; the file follows them through a
// delayed automatic save and a final flush when the store goes away.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

class Store {
 public:
  // Stored objects keep their members in ascending key order.
  using Value = nlohmann::json;
  // Given the current value (none when the key is absent), returns the new
  // value, or none to leave the key as it is.
  using Change = std::function<std::optional<Value>(const std::optional<Value>& current)>;

  virtual ~Store() = default;

  // The absolute path of the store's file.
  virtual const std::filesystem::path& path() const = 0;

  // A copy of the value under `key`, or none when the key is absent.
  virtual std::optional<Value> get(std::string_view key) const = 0;

  // Replaces the value in memory at once (every later get in any thread sees
  // it) and schedules the automatic save. Never fails: a failed save is
  // logged, and the value stays in memory.
  virtual void set(std::string_view key, Value value) = 0;

  // Read, change and write of one key as one step: sets and updates of this
  // store from other threads wait until it is done. `change` runs on the
  // calling thread and may call get() and set() of this store.
  virtual void update(std::string_view key, const Change& change) = 0;

  // Keeps a copy of the file as it is on disk beside it ("<file>.bad"),
  // before content that could not be read is replaced. Nothing to do (and
  // success) when there is no file. When the copy fails, the store never
  // saves over its file afterwards.
  virtual util::Status keep_bad_copy() = 0;

  // Writes pending changes to the file now. The error of a failed save is
  // logged and returned.
  virtual util::Status flush() = 0;
};

}  // namespace murmel::platform
