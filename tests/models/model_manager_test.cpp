/*
 * Exercises ModelManager startup against the ModelsTest fixture, whose fake paths, settings store,
 * events and file helpers stand in for the app environment. Each test lays out files under the
 * resources and models folders, builds a manager with make_manager, then checks the resulting
 * folder tree, the model entry flags, the stored selection and the captured log lines. Covered
 * paths are models-folder creation, copying a shipped model out of resources, rescanning partial
 * downloads and leftover ".extracting" folders, and clearing or auto-picking the selected model.
 * The last test covers copy_dir_recursive on its own.
 */
#include "models/model_manager.h"

#include <gtest/gtest.h>

#include "models/copy_dir.h"
#include "models_fixture.h"
#include "util/log.h"

namespace murmel::models::testing {
namespace {

// Held as std::string so the tests can append suffixes such as ".partial" and ".extracting" to
// build on-disk names.
const std::string kId(kParakeetV3Id);
const std::string kFolder(kParakeetV3Filename);

using Level = spdlog::level::level_enum;

// The selection is stored before the manager starts, so this checks that a known id survives
// startup even when nothing is installed yet.
TEST_F(ModelsTest, FirstStartCreatesTheModelsFolderAndKeepsAKnownSelection) {
  store_selection(kId);
  auto manager = make_manager();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(fs::is_directory(models_dir()));
  EXPECT_EQ(manager->models_dir(), models_dir());
  auto entry = manager->get_model_info(kId);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->is_downloaded);
  EXPECT_EQ(entry->partial_size, 0u);
  EXPECT_EQ(stored_settings().selected_model, kId);
  // Id lookup is case-sensitive: the same id with a capital letter finds nothing.
  EXPECT_FALSE(manager->get_model_info("Parakeet-TDT-0.6b-v3"));
}

// Creation returns a result carrying an error string rather than a manager when the data folder
// cannot be resolved.
TEST_F(ModelsTest, CreateFailsWithoutAnAppDataFolder) {
  paths.fail_data_dir(true);
  auto created = ModelManager::create(paths, store, events);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Failed to get app data dir: unknown path");
}

// An empty selection plus a shipped model must end with the model copied and then selected.
TEST_F(ModelsTest, ShippedModelIsMigratedWholeAndAutoSelected) {
  store_selection("");
  write_file(resources_dir() / "models" / kFolder / "encoder-model.int8.onnx", "enc");
  write_file(resources_dir() / "models" / kFolder / "nested" / "vocab.txt", "v");
  // A leftover from an interrupted copy is not mixed into the new one.
  write_file(models_dir() / (kFolder + ".extracting") / "stale", "old");
  log::Capture log;
  auto manager = make_manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(tree(models_dir()), (std::vector<std::string>{kFolder, kFolder + "/encoder-model.int8.onnx",
                                                          kFolder + "/nested", kFolder + "/nested/vocab.txt"}));
  EXPECT_TRUE(log.contains(Level::info, "Migrating bundled Parakeet V3 from \"" +
                                            (resources_dir() / "models" / kFolder).string() + "\" to \"" +
                                            (models_dir() / kFolder).string() + "\""));
  EXPECT_TRUE(manager->get_model_info(kId)->is_downloaded);
  EXPECT_EQ(stored_settings().selected_model, kId);
  EXPECT_TRUE(log.contains(Level::info, "Auto-selecting model: parakeet-tdt-0.6b-v3 (Parakeet V3)"));
  EXPECT_TRUE(log.contains(Level::info, "Successfully auto-selected model: parakeet-tdt-0.6b-v3"));
  EXPECT_TRUE(fs::exists(resources_dir() / "models" / kFolder / "nested" / "vocab.txt"));  // source kept
}

// An existing target folder blocks migration, so the shipped file "a" is not copied; after that, a
// shipped path that is a plain file is ignored and nothing is created.
TEST_F(ModelsTest, MigrationSkipsAnExistingTargetOrAShippedFile) {
  write_file(resources_dir() / "models" / kFolder / "a", "a");
  fs::create_directories(models_dir() / kFolder);
  {
    log::Capture log;
    auto manager = make_manager();
    EXPECT_TRUE(manager->get_model_info(kId)->is_downloaded);  // even empty, it counts
    EXPECT_FALSE(fs::exists(models_dir() / kFolder / "a"));
    EXPECT_FALSE(log.contains("Migrating"));
  }
  fs::remove_all(models_dir() / kFolder);
  fs::remove_all(resources_dir() / "models" / kFolder);
  write_file(resources_dir() / "models" / kFolder, "a file, not a folder");
  auto manager = make_manager();
  EXPECT_FALSE(fs::exists(models_dir() / kFolder));
  EXPECT_FALSE(manager->get_model_info(kId)->is_downloaded);
}

// After a copy fails partway, the models folder must be empty: no half-filled target and no
// leftover ".extracting" folder.
TEST_F(ModelsTest, FailedMigrationLeavesNoHalfCopiedModel) {
  fs::path source = resources_dir() / "models" / kFolder;
  write_file(source / "a.onnx", "a");
  // A link to a folder is copied as a file, which fails.
  fs::create_directories(resources_dir() / "elsewhere");
  fs::create_directory_symlink(resources_dir() / "elsewhere", source / "zz-link");
  log::Capture log;
  auto manager = make_manager();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(log.contains(Level::warn, "Failed to migrate bundled Parakeet V3: "));
  EXPECT_FALSE(manager->get_model_info(kId)->is_downloaded);
  EXPECT_TRUE(tree(models_dir()).empty()) << ::testing::PrintToString(tree(models_dir()));
}

// The ".partial" file holds 1048576 bytes (1 MiB), and partial_size must report that byte count. A
// plain file at the model's folder name does not count as downloaded.
TEST_F(ModelsTest, RescanReadsPartialFilesAndRemovesStaleExtractions) {
  write_file(models_dir() / (kFolder + ".partial"), std::string(1048576, 'x'));
  write_file(models_dir() / kFolder, "a file where the folder should be");
  write_file(models_dir() / (kFolder + ".extracting") / "half", "h");
  log::Capture log;
  auto manager = make_manager();
  auto entry = manager->get_model_info(kId);
  EXPECT_EQ(entry->partial_size, 1048576u);
  EXPECT_FALSE(entry->is_downloaded);
  EXPECT_FALSE(fs::exists(models_dir() / (kFolder + ".extracting")));
  EXPECT_TRUE(log.contains(Level::warn, "Cleaning up interrupted extraction for model: parakeet-tdt-0.6b-v3"));
}

// An unknown selection is cleared first, and only then is the installed model auto-selected; the
// log order proves this sequence.
TEST_F(ModelsTest, UnknownSelectionIsClearedThenAnInstalledModelChosen) {
  store_selection("whisper-large");
  fs::create_directories(models_dir() / kFolder);
  log::Capture log;
  auto manager = make_manager();
  EXPECT_EQ(stored_settings().selected_model, kId);
  auto records = log.records();
  // Returns the index of the first record whose message contains the text, or -1 when none does.
  auto index_of = [&](std::string_view text) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].message.find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  int cleared = index_of("Selected model 'whisper-large' not found in available models, clearing selection");
  int chosen = index_of("Auto-selecting model: parakeet-tdt-0.6b-v3 (Parakeet V3)");
  ASSERT_GE(cleared, 0);
  // Also fails when the auto-select line is missing, since -1 is not greater than a valid index.
  EXPECT_GT(chosen, cleared);
}

// With no selection and nothing installed, no auto-select runs. The substring "select" matches
// both the clearing and the auto-selecting messages, so neither may appear.
TEST_F(ModelsTest, EmptySelectionStaysEmptyWithNothingInstalled) {
  store_selection("");
  log::Capture log;
  auto manager = make_manager();
  EXPECT_EQ(stored_settings().selected_model, "");
  EXPECT_FALSE(log.contains("select"));
}

// Runs without the fixture, using a bare temp folder.
TEST(CopyDir, CopiesNestedTreesAndReportsTheFirstError) {
  platform::fake::TempPaths paths;
  fs::path src = paths.root() / "src";
  write_file(src / "a", "1");
  write_file(src / "b" / "c" / "d", "2");
  // The destination does not exist beforehand, so the copy creates it along with every nested
  // level.
  ASSERT_TRUE(copy_dir_recursive(src, paths.root() / "dst"));
  EXPECT_EQ(tree(paths.root() / "dst"), (std::vector<std::string>{"a", "b", "b/c", "b/c/d"}));
  EXPECT_EQ(read_file(paths.root() / "dst/b/c/d"), "2");
  // A missing source yields the system error text rather than an empty tree.
  auto missing = copy_dir_recursive(paths.root() / "nowhere", paths.root() / "dst2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace murmel::models::testing
