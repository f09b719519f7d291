/*
 * ModelsTest gives each test its own TempPaths root, a JsonFileStore opened in the constructor at
 * data/settings_store.json, and a RecordingEvents sink. make_manager hands all three to
 * ModelManager::create, so settings written through store_selection are the ones the manager and
 * the selection code read. The free helpers write, read, generate and list files for those tests.
 */
#pragma once
// Shared set-up of the model tests: a temporary app data folder with a real
// settings store, recorded events, and helpers for files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "models/model_manager.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"

namespace murmel::models::testing {

namespace fs = std::filesystem;

// Parent directories are created first so tests can write straight into a model's folder. trunc
// replaces any earlier content.
inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes. A missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that differ from position to position, so a shifted or repeated
// piece never compares equal.
inline std::string pattern_bytes(std::size_t n, unsigned seed = 1) {
  std::string out(n, '\0');
  // The seed is mixed once, then each byte is the top 8 bits of the next linear congruential step,
  // since the low bits of such a generator repeat quickly.
  unsigned x = seed * 2654435761u + 12345u;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Every path below `root`, relative, for "nothing else appeared" checks.
inline std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code form ends the walk on a missing root or an unreadable entry instead of
  // throwing. A missing root gives an empty list.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path().lexically_relative(root).generic_string());
  }
  // Sorted so comparisons do not depend on the order in which directory entries are returned.
  std::sort(out.begin(), out.end());
  return out;
}

class ModelsTest : public ::testing::Test {
 protected:
  ModelsTest() {
    fs::create_directories(data_dir());
    store = platform::JsonFileStore::open(data_dir() / "settings_store.json");
  }

  fs::path data_dir() const { return paths.root() / "data"; }
  fs::path models_dir() const { return data_dir() / "models"; }
  fs::path resources_dir() const { return *paths.resource_dir(); }

  std::shared_ptr<ModelManager> make_manager(ModelManagerOptions options = {}) {
    auto created = ModelManager::create(paths, store, events, std::move(options));
    if (!created) ADD_FAILURE() << created.error();
    return created ? *created : nullptr;
  }

  settings::AppSettings stored_settings() { return settings::get_settings(*store); }
  // Read-modify-write: every other setting keeps its stored value.
  void store_selection(std::string model_id, std::string language = "auto",
                       settings::ModelUnloadTimeout unload = settings::ModelUnloadTimeout::Min5) {
    auto s = settings::get_settings(*store);
    s.selected_model = std::move(model_id);
    s.selected_language = std::move(language);
    s.model_unload_timeout = unload;
    settings::write_settings(*store, s);
  }

  platform::fake::TempPaths paths;
  std::shared_ptr<platform::JsonFileStore> store;
  std::shared_ptr<platform::fake::RecordingEvents> events = std::make_shared<platform::fake::RecordingEvents>();
};

}  // namespace murmel::models::testing
