/*
 * Exercises settings kept in a JSON file store. get_settings, write_settings, update_settings and
 * load_or_create_app_settings read or change the record under kSettingsKey. The store writes the
 * file after a delay timed by a manual clock. A damaged file or record is copied to a ".bad" file
 * before defaults replace it, and a file whose copy fails is never written over. Further tests
 * cover default bindings added at start-up, concurrent updates, non-finite floats and where the
 * store file lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/store_registry.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings_test_data.h"
#include "util/log.h"

namespace murmel::settings {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parent folders are created first, so writes into a fresh temporary tree, or to a path such as
// bad_file() / "inside", succeed.
void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A stored record with a non-default value, to tell it from the defaults.
json stored_record() {
  json record = settings_to_json(default_settings());
  record["history_limit"] = 9;
  record["sound_theme"] = "pop";
  return record;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The store file lies in the fake application data folder. bad_file appends ".bad" to the full
  // file name, so the copy sits beside it.
  std::filesystem::path file() const { return *paths.app_data_dir() / kSettingsStoreFile; }
  std::filesystem::path bad_file() const {
    auto p = file();
    p += ".bad";
    return p;
  }
  // Every store shares the fixture's manual clock with a 100 ms delay. A save therefore happens
  // only when a test advances the clock, flushes or closes the store.
  std::shared_ptr<platform::JsonFileStore> open() {
    return platform::JsonFileStore::open(file(), platform::JsonFileStoreOptions{clock, 100ms, nullptr});
  }
  void store_file(const json& settings) { write_file(file(), json{{"settings", settings}}.dump()); }
  json file_settings() const { return json::parse(read_file(file())).at("settings"); }

  platform::fake::TempPaths paths;
  std::shared_ptr<util::ManualClock> clock = std::make_shared<util::ManualClock>();
};

// On an empty store, get_settings returns the defaults and stores them. After the 100 ms delay,
// exactly the defaults' stored form is written, with no ".bad" copy and nothing logged.
TEST_F(SettingsStoreTest, FirstStartStoresTheDefaults) {
  log::Capture capture;
  auto store = open();
  EXPECT_EQ(get_settings(*store), default_settings());
  clock->advance(100ms);
  ASSERT_TRUE(store->wait_for_saves(1));
  EXPECT_EQ(file_settings(), settings_to_json(default_settings()));
  EXPECT_FALSE(std::filesystem::exists(bad_file()));
  EXPECT_TRUE(capture.records().empty());
}

// Reading does not rewrite. The record stays as in the file, without sound_theme or the cancel
// binding put back, and flush writes nothing.
TEST_F(SettingsStoreTest, StoredRecordIsReturnedUnchanged) {
  json record = stored_record();
  record["bindings"].erase("cancel");
  record.erase("sound_theme");  // an absent member reads as its default, and is not stored back
  store_file(record);
  auto store = open();
  AppSettings s = get_settings(*store);
  EXPECT_EQ(s.history_limit, 9u);
  EXPECT_EQ(s.sound_theme, SoundTheme::Marimba);
  EXPECT_FALSE(s.bindings.contains("cancel"));  // only the start-up loader completes bindings
  EXPECT_EQ(store->get(kSettingsKey), record);
  EXPECT_EQ(store->saves(), 0u);
  ASSERT_TRUE(store->flush().ok());
  EXPECT_EQ(store->saves(), 0u);  // nothing was changed, nothing written
}

// For every damaged input and both readers, the defaults are returned and placed in the store. The
// original file is copied byte for byte to ".bad". After the store closes at the block's end, the
// file holds the defaults. When only the record is bad, other members such as "window" survive,
// and only the start-up loader logs the parse error.
TEST_F(SettingsStoreTest, UnreadableRecordsAreReplacedByDefaultsAndKept) {
  struct Case {
    std::string name;
    std::string file;       // the whole file
    std::string warning;    // what the start-up loader logs; empty when the file itself is damaged
  };
  const std::string good = stored_record().dump();
  auto with = [&](const std::string& key, const json& value) {
    json record = stored_record();
    record[key] = value;
    return json{{"settings", record}, {"window", "kept"}}.dump();
  };
  const std::vector<Case> cases = {
      {"truncated", R"({"settings": )" + good.substr(0, good.size() / 2), ""},
      {"not an object", R"(["settings"])", ""},
      {"member of the wrong kind", with("push_to_talk", 1), "invalid type: integer `1`, expected a boolean"},
      {"unknown enumeration text", with("overlay_position", "left"),
       "unknown variant `left`, expected one of `none`, `top`, `bottom`"},
      {"record not an object", json{{"settings", 42}, {"window", "kept"}}.dump(),
       "invalid type: integer `42`, expected struct AppSettings"},
      {"required member missing", json{{"settings", json{{"bindings", json::object()}}}, {"window", "kept"}}.dump(),
       "missing field `push_to_talk`"},
  };
  for (const auto& c : cases) {
    for (bool startup : {false, true}) {
      SCOPED_TRACE(c.name + (startup ? " (start-up loader)" : " (get_settings)"));
      // Removing the previous pass's copy makes each pass check a copy it made itself.
      std::filesystem::remove(bad_file());
      write_file(file(), c.file);
      log::Capture capture;
      {
        auto store = open();
        AppSettings s = startup ? load_or_create_app_settings(*store) : get_settings(*store);
        EXPECT_EQ(s, default_settings());
        EXPECT_EQ(store->get(kSettingsKey), settings_to_json(default_settings()));
        EXPECT_EQ(get_settings(*store), default_settings());
      }
      EXPECT_EQ(read_file(bad_file()), c.file);
      EXPECT_EQ(file_settings(), settings_to_json(default_settings()));
      if (!c.warning.empty()) {
        // Other members of the store are left alone.
        EXPECT_EQ(json::parse(read_file(file())).at("window"), "kept");
        EXPECT_EQ(capture.contains(spdlog::level::warn, "Failed to parse settings: " + c.warning), startup);
      }
    }
  }
}

// The ".bad" path is made a non-empty folder, so the copy fails. The defaults still serve in
// memory, but flush fails with a logged error. The original file stays byte for byte, whether the
// whole file or only its record was unreadable.
TEST_F(SettingsStoreTest, FileWhoseCopyCannotBeKeptIsNeverSavedOver) {
  json unreadable = stored_record();
  unreadable["push_to_talk"] = 1;
  const std::vector<std::string> files = {
      R"({"settings": {"push_to_talk": tr)",           // damaged: the store starts empty
      json{{"settings", unreadable}}.dump(),  // readable store, unreadable record
  };
  for (const auto& text : files) {
    for (bool startup : {false, true}) {
      SCOPED_TRACE(text.substr(0, 40) + (startup ? " (start-up loader)" : " (get_settings)"));
      write_file(file(), text);
      // A non-empty folder where the copy should go: the copy cannot be made.
      std::filesystem::remove_all(bad_file());
      write_file(bad_file() / "inside", "x");
      log::Capture capture;
      {
        auto store = open();
        AppSettings s = startup ? load_or_create_app_settings(*store) : get_settings(*store);
        EXPECT_EQ(s, default_settings());  // the defaults serve in memory
        EXPECT_FALSE(store->flush().ok());
        EXPECT_TRUE(capture.contains(spdlog::level::err, "Not saving over"));
      }
      EXPECT_EQ(read_file(file()), text);
    }
  }
  std::filesystem::remove_all(bad_file());
}

// The start-up loader adds each default binding the record lacks and keeps changed ones, such as
// transcribe's ctrl+alt+d. It logs each step at debug level and saves the completed record.
TEST_F(SettingsStoreTest, LoaderAddsMissingDefaultBindings) {
  json record = stored_record();
  record["bindings"].erase("cancel");
  record["bindings"]["transcribe"]["current_binding"] = "ctrl+alt+d";
  store_file(record);
  log::Capture capture;
  auto store = open();
  AppSettings s = load_or_create_app_settings(*store);
  ASSERT_EQ(s.bindings.size(), 2u);
  EXPECT_EQ(s.bindings.at("cancel"), default_bindings().at("cancel"));
  EXPECT_EQ(s.bindings.at("transcribe").current_binding, "ctrl+alt+d");
  EXPECT_EQ(s.history_limit, 9u);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Found existing settings: AppSettings { bindings: {"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Adding missing binding: cancel"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Settings updated with new bindings"));
  EXPECT_EQ(get_settings(*store), s);
  ASSERT_TRUE(store->flush().ok());
  EXPECT_EQ(file_settings(), settings_to_json(s));
}

// A binding outside the defaults is kept. Since no default is missing, the record stays as read
// and is never saved.
TEST_F(SettingsStoreTest, LoaderStoresNothingWhenNoBindingIsMissing) {
  json record = stored_record();
  record["bindings"]["dictate_note"] = settings::binding_to_json({"dictate_note", "Note", "N", "f8", "f8"});
  store_file(record);
  log::Capture capture;
  auto store = open();
  AppSettings s = load_or_create_app_settings(*store);
  EXPECT_EQ(s.bindings.size(), 3u);
  EXPECT_TRUE(s.bindings.contains("dictate_note"));
  EXPECT_FALSE(capture.contains("Adding missing binding"));
  EXPECT_EQ(store->get(kSettingsKey), record);
  ASSERT_TRUE(store->flush().ok());
  EXPECT_EQ(store->saves(), 0u);
}

// The delay restarts on each write. Writes come at 0 ms and 50 ms. At 110 ms only 60 ms have
// passed since the last write, so nothing is saved. At 160 ms one save writes 200, never 100.
// Reads see a write before it is saved.
TEST_F(SettingsStoreTest, WriteReplacesTheRecord) {
  auto store = open();
  AppSettings first = get_settings(*store);
  first.paste_delay_ms = 100;
  write_settings(*store, first);
  clock->advance(50ms);
  AppSettings second = first;
  second.paste_delay_ms = 200;
  EXPECT_EQ(get_settings(*store).paste_delay_ms, 100u);
  write_settings(*store, second);
  clock->advance(60ms);
  EXPECT_FALSE(store->wait_for_saves(1, 50ms));
  clock->advance(50ms);
  ASSERT_TRUE(store->wait_for_saves(1));
  EXPECT_EQ(store->saves(), 1u);
  EXPECT_EQ(file_settings()["paste_delay_ms"], 200);
}

// Four threads add 25 words each, and four raise history_limit 25 times each. The end state must
// show all 100 of each, so every update must be a single read-modify-write. The jthreads join at
// the block's end, before the check.
TEST_F(SettingsStoreTest, ConcurrentUpdatesLoseNothing) {
  auto store = open();
  const AppSettings before = get_settings(*store);
  constexpr int kThreads = 8, kEach = 25;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          if (t % 2 == 0) {
            update_settings(*store, [&](AppSettings& s) { s.custom_words.push_back(std::to_string(t * 100 + i)); });
          } else {
            update_settings(*store, [](AppSettings& s) { ++s.history_limit; });
          }
        }
      });
  }
  AppSettings after = get_settings(*store);
  EXPECT_EQ(after.custom_words.size(), before.custom_words.size() + kThreads / 2 * kEach);
  EXPECT_EQ(after.history_limit, before.history_limit + kThreads / 2 * kEach);
}

// 1e39 reads as infinity. Writing the record stores the default 1.0 instead and logs a warning
// naming the field. Other changes, such as the language and history_limit 9, are kept.
TEST_F(SettingsStoreTest, InfiniteVolumeIsStoredAsItsDefault) {
  json record = stored_record();
  record["audio_feedback_volume"] = 1e39;  // beyond the float range: read as infinity
  store_file(record);
  auto store = open();
  AppSettings s = get_settings(*store);
  EXPECT_TRUE(std::isinf(s.audio_feedback_volume));
  s.selected_language = "pt";

  log::Capture capture;
  write_settings(*store, s);
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "audio_feedback_volume"));
  AppSettings back = get_settings(*store);
  EXPECT_EQ(back.audio_feedback_volume, 1.0f);
  AppSettings expected = s;
  expected.audio_feedback_volume = 1.0f;
  EXPECT_EQ(back, expected);  // every other field intact
  EXPECT_EQ(back.history_limit, 9u);
}

// Without a portable marker, settings_store_path gives the bare file name, which the registry
// places in the data folder. A "portable" file beside the executable moves the store into Data
// there, and nothing is written to the usual place. When the data folder is unavailable, opening
// fails with this message.
TEST_F(SettingsStoreTest, SettingsStorePathAndOpening) {
  platform::PortableDataDir none;
  EXPECT_EQ(settings_store_path(none), std::filesystem::path("settings_store.json"));

  platform::StoreRegistry stores(paths, platform::JsonFileStoreOptions{clock, 100ms, nullptr});
  auto store = open_settings_store(stores, none);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(store.value()->path(), file());

  // Portable: the file lies in the Data folder beside the executable.
  write_file(paths.executable_dir() / "portable", "");
  platform::PortableDataDir portable;
  portable.initialise(paths.executable_dir());
  auto portable_store = open_settings_store(stores, portable);
  ASSERT_TRUE(portable_store.ok());
  EXPECT_EQ(portable_store.value()->path(), paths.executable_dir() / "Data" / "settings_store.json");
  get_settings(*portable_store.value());
  ASSERT_TRUE(portable_store.value()->flush().ok());
  EXPECT_TRUE(std::filesystem::exists(paths.executable_dir() / "Data" / "settings_store.json"));
  EXPECT_FALSE(std::filesystem::exists(file()));

  paths.fail_data_dir(true);
  platform::StoreRegistry failing(paths, platform::JsonFileStoreOptions{clock, 100ms, nullptr});
  auto failed = open_settings_store(failing, none);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to initialize store: unknown path");
}

}  // namespace
}  // namespace murmel::settings
