/*
 * Exercises `JsonFileStore`: changes are held in memory, written once a quiet period passes on an
 * injectable clock, and flushed when the store is destroyed. Writes go through a temporary file
 * that replaces the real one, with an optional hook before the replace. Damaged files are kept as
 * a ".bad" copy, and a path that exists but cannot be read is never overwritten. `StoreRegistry`
 * hands out one store per normalised path.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/store_registry.h"
#include "util/clock.h"
#include "util/log.h"

namespace murmel::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Reads the whole file as raw bytes, so the damaged-file tests can compare contents exactly.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

json file_json(const std::filesystem::path& p) { return json::parse(read_file(p)); }

// Sorted, so the comparison with the expected listing does not depend on directory order.
std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class JsonFileStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return *paths.app_data_dir() / "settings_store.json"; }
  // Manual clock, 100 ms quiet period, and no replace hook.
  JsonFileStoreOptions manual() const { return JsonFileStoreOptions{clock, 100ms, nullptr}; }

  fake::TempPaths paths;
  std::shared_ptr<util::ManualClock> clock = std::make_shared<util::ManualClock>();
};

// Timeline: a set at 0 ms, another at 60 ms, and time moved to 120 ms. The first deadline (100 ms)
// has passed, but the restarted one (160 ms) has not. Moving to 170 ms then produces exactly one
// save, holding v=2.
TEST_F(JsonFileStoreTest, ChangesWithinTheQuietPeriodGiveOneWriteOfTheLast) {
  auto store = JsonFileStore::open(file(), manual());
  store->set("settings", json{{"v", 1}});
  clock->advance(60ms);
  store->set("settings", json{{"v", 2}});
  EXPECT_EQ(store->get("settings"), json({{"v", 2}}));
  clock->advance(60ms);  // past the first change's deadline only
  // A wait that did not restart with the second change would write now.
  EXPECT_FALSE(store->wait_for_saves(1, 50ms));
  EXPECT_FALSE(std::filesystem::exists(file()));

  clock->advance(50ms);
  ASSERT_TRUE(store->wait_for_saves(1));
  EXPECT_EQ(file_json(file()), json({{"settings", {{"v", 2}}}}));
  EXPECT_EQ(store->saves(), 1u);
  // No temporary file is left beside it.
  EXPECT_EQ(folder_entries(file().parent_path()), std::vector<std::string>{"settings_store.json"});
}

// Nothing is written on a timer here, so the reopened values prove the destructor flushed both
// keys.
TEST_F(JsonFileStoreTest, PendingChangesAreWrittenWhenTheStoreGoes) {
  {
    auto store = JsonFileStore::open(file(), manual());
    store->set("settings", json{{"v", 3}});
    store->set("other", "kept");
  }  // the clock never moved: only the final flush can have written it
  auto reopened = JsonFileStore::open(file(), manual());
  EXPECT_EQ(reopened->get("settings"), json({{"v", 3}}));
  EXPECT_EQ(reopened->get("other"), json("kept"));
  // A key never set reads as an empty optional.
  EXPECT_FALSE(reopened->get("absent").has_value());
}

// The hook runs after the temporary file is written and before it replaces the real one. Failing
// it must leave the old file byte-for-byte, remove the temporary, log the error, and keep the
// change pending for the next flush.
TEST_F(JsonFileStoreTest, SaveCutShortBeforeTheRenameLeavesThePreviousFile) {
  bool fail = false;
  auto options = manual();
  options.before_replace = [&](const std::filesystem::path& temp) -> util::Status {
    EXPECT_TRUE(std::filesystem::exists(temp));
    if (fail) return util::fail("power cut");
    return {};
  };
  auto store = JsonFileStore::open(file(), options);
  store->set("settings", json{{"v", "old"}});
  ASSERT_TRUE(store->flush().ok());
  const std::string before = read_file(file());

  log::Capture capture;
  fail = true;
  store->set("settings", json{{"v", "new"}});
  auto status = store->flush();
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("power cut"), std::string::npos);
  EXPECT_TRUE(capture.contains(spdlog::level::err, "power cut"));
  EXPECT_EQ(read_file(file()), before);
  EXPECT_EQ(folder_entries(file().parent_path()), std::vector<std::string>{"settings_store.json"});
  EXPECT_EQ(store->get("settings"), json({{"v", "new"}}));  // memory keeps the value

  fail = false;  // still pending: the next flush writes it
  ASSERT_TRUE(store->flush().ok());
  EXPECT_EQ(file_json(file())["settings"], json({{"v", "new"}}));
}

// Covers three damaged contents: truncated JSON, valid JSON that is not an object, and an empty
// file. Each must be copied to ".bad" and read as empty. A later save rewrites the main file but
// leaves the copy alone.
TEST_F(JsonFileStoreTest, DamagedFileIsKeptAsBadCopyAndReadsEmpty) {
  for (const std::string& damaged : {std::string(R"({"settings": {"push_to_talk": tr)"), std::string("[1, 2]"),
                                    std::string("")}) {
    SCOPED_TRACE(damaged);
    write_file(file(), damaged);
    auto bad = file();
    bad += ".bad";
    // Removes the copy left by the previous iteration, so each case must produce its own.
    std::filesystem::remove(bad);
    {
      auto store = JsonFileStore::open(file(), manual());
      EXPECT_FALSE(store->get("settings").has_value());
      EXPECT_EQ(read_file(bad), damaged);
      store->set("settings", json{{"v", 1}});
      ASSERT_TRUE(store->flush().ok());
    }
    EXPECT_EQ(file_json(file())["settings"], json({{"v", 1}}));
    EXPECT_EQ(read_file(bad), damaged);
  }
}

TEST_F(JsonFileStoreTest, KeepBadCopyCopiesTheFileOnDisk) {
  auto store = JsonFileStore::open(file(), manual());
  // With no file on disk yet, keeping a copy succeeds without creating one.
  EXPECT_TRUE(store->keep_bad_copy().ok());  // no file yet: nothing to keep
  auto bad = file();
  bad += ".bad";
  EXPECT_FALSE(std::filesystem::exists(bad));
  store->set("settings", json{{"v", 1}});
  ASSERT_TRUE(store->flush().ok());
  ASSERT_TRUE(store->keep_bad_copy().ok());
  EXPECT_EQ(read_file(bad), read_file(file()));
}

// A directory at the store path exists but cannot be read. The store still works in memory, and
// flushing refuses with "Not saving over" so the directory and its contents survive.
TEST_F(JsonFileStoreTest, FileThatCannotBeReadIsNeverSavedOver) {
  // A folder where the file should be: it exists, but reading it fails.
  std::filesystem::create_directories(file());
  write_file(file() / "inside", "user data");
  log::Capture capture;
  {
    auto store = JsonFileStore::open(file(), manual());
    EXPECT_TRUE(capture.contains(spdlog::level::err, "Cannot read store file"));
    EXPECT_FALSE(store->get("settings").has_value());
    store->set("settings", json{{"v", 1}});
    EXPECT_EQ(store->get("settings"), json({{"v", 1}}));
    auto status = store->flush();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find("Not saving over"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_directory(file()));
  EXPECT_EQ(read_file(file() / "inside"), "user data");
}

// Eight threads run 200 updates each, so the total must be exactly 1600. A lost update would leave
// a smaller number, and a callback calling `set()` on the same store must not deadlock.
TEST_F(JsonFileStoreTest, UpdatesFromManyThreadsLoseNothing) {
  auto store = JsonFileStore::open(file(), manual());
  store->set("n", 0);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        store->update("n", [&](const std::optional<json>& cur) -> std::optional<json> {
          // "n" is set to 0 before any thread starts, so `cur` always holds a value here.
          int n = cur->get<int>();
          store->set("seen", n);  // a change may call set() of the same store
          return n + 1;
        });
    });
  threads.clear();
  EXPECT_EQ(store->get("n"), json(1600));
}

// Relative names resolve under the app data directory, and paths with "sub/.." normalise to the
// same store. When the data directory cannot be resolved, only relative names fail, with "unknown
// path", while absolute paths still open.
TEST(StoreRegistry, OneStorePerPath) {
  fake::TempPaths paths;
  StoreRegistry stores(paths, JsonFileStoreOptions{std::make_shared<util::ManualClock>(), 100ms, nullptr});
  auto a = stores.open("settings_store.json");
  auto b = stores.open("settings_store.json");
  auto c = stores.open(*paths.app_data_dir() / "sub" / ".." / "settings_store.json");
  auto other = stores.open(paths.root() / "elsewhere.json");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && other.ok());
  EXPECT_EQ(a.value(), b.value());
  EXPECT_EQ(a.value(), c.value());
  EXPECT_NE(a.value(), other.value());
  EXPECT_EQ(a.value()->path(), *paths.app_data_dir() / "settings_store.json");

  // Later opens see the in-memory contents, not the file.
  a.value()->set("settings", 1);
  EXPECT_EQ(stores.open("settings_store.json").value()->get("settings"), json(1));

  paths.fail_data_dir(true);
  auto unresolved = stores.open("another.json");
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error(), "unknown path");
  EXPECT_TRUE(stores.open(paths.root() / "absolute.json").ok());
}

// The clock never advances, so the file can only come from the registry flushing its stores when
// it is destroyed.
TEST(StoreRegistry, FlushesEveryStoreAtTheEnd) {
  fake::TempPaths paths;
  {
    StoreRegistry stores(paths, JsonFileStoreOptions{std::make_shared<util::ManualClock>(), 100ms, nullptr});
    stores.open("settings_store.json").value()->set("settings", "x");
  }
  EXPECT_EQ(file_json(*paths.app_data_dir() / "settings_store.json"), json({{"settings", "x"}}));
}

TEST(JsonFileStore, RealClockSavesAfterTheQuietPeriod) {
  fake::TempPaths paths;
  // The real clock with a 20 ms quiet period: the save has to happen on its own, without advancing
  // time by hand.
  auto store = JsonFileStore::open(paths.root() / "s.json", JsonFileStoreOptions{util::system_clock(), 20ms, nullptr});
  store->set("k", true);
  ASSERT_TRUE(store->wait_for_saves(1));
  EXPECT_EQ(file_json(paths.root() / "s.json"), json({{"k", true}}));
}

}  // namespace
}  // namespace murmel::platform
