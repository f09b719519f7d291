// The shell's side of the update over the fake updater: what a dropped
// offer dialog, an updater that cannot be had and the installer's own
// answers turn into.
#include <gtest/gtest.h>

#include "app/updater/update_check.h"
#include "app/updater/updater_service.h"
#include "platform/fake/fake_dialog.h"
#include "platform/fake/fake_updater.h"
#include "platform/fake/inline_runtime.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "util/log.h"

namespace murmel::updater_testing {
namespace {

using spdlog::level::err;

// Runs the service over fakes. Tests read the install's effects right after answering the dialog,
// with no wait.
class UpdateServiceTest : public ::testing::Test {
 protected:
  UpdateServiceTest() {
    state.manage<platform::Store>(platform::JsonFileStore::open(paths.root() / "data" / "settings_store.json"));
    state.manage<platform::TaskRuntime>(runtime);
    state.manage<platform::Dialog>(dialog);
    state.manage<platform::MainLoop>(loop);
    // Every check of the fake updater offers version 2.0.0.
    updater->answer_check(std::optional<platform::UpdateOffer>(platform::UpdateOffer{"2.0.0", "", "", "u", "s"}));
    // Hands out the same fake on every call, so checks and installs add up on one object for the
    // whole test.
    use_factory([this]() -> util::Result<std::shared_ptr<platform::Updater>> { return std::shared_ptr<platform::Updater>(updater); });
  }
  void use_factory(platform::UpdaterFactory factory) {
    auto service = std::make_shared<app::UpdaterService>(state, std::move(factory));
    state.replace_for_test<app::UpdaterService>(service);
  }

  platform::fake::TempPaths paths;
  platform::AppState state;
  std::shared_ptr<platform::fake::InlineRuntime> runtime = std::make_shared<platform::fake::InlineRuntime>();
  std::shared_ptr<platform::fake::FakeDialog> dialog = std::make_shared<platform::fake::FakeDialog>();
  std::shared_ptr<platform::ManualMainLoop> loop = std::make_shared<platform::ManualMainLoop>();
  std::shared_ptr<platform::fake::FakeUpdater> updater = std::make_shared<platform::fake::FakeUpdater>();
};

TEST_F(UpdateServiceTest, AnOfferWhoseDialogCannotOpenInstallsNothing) {
  // A dialog that cannot open counts as no answer: the check runs once, but nothing is shown,
  // installed or restarted.
  dialog->fail_next();
  app::check_for_updates(state);
  EXPECT_EQ(updater->checks(), 1);
  EXPECT_TRUE(dialog->shown().empty());
  EXPECT_TRUE(updater->installs().empty());
  EXPECT_FALSE(loop->restart_requested());
}

TEST_F(UpdateServiceTest, AnInstalledUpdateRestartsAndAFailedOneSaysWhy) {
  updater->answer_install(util::fail("disk full"));
  log::Capture logs;
  app::check_for_updates(state);
  ASSERT_TRUE(dialog->answer(0, true));
  EXPECT_TRUE(logs.contains(err, "Update install failed: disk full"));
  ASSERT_EQ(dialog->shown().size(), 2u);
  // Index 1 is the error box that follows the offer at index 0.
  EXPECT_EQ(dialog->shown()[1].message, "Erro ao instalar: disk full");
  EXPECT_FALSE(loop->restart_requested());

  updater->answer_install(util::ok());
  app::check_for_updates(state);
  // Index 2, because the dialog list holds the first offer, its error box, and then this offer.
  ASSERT_TRUE(dialog->answer(2, true));
  EXPECT_EQ(updater->installs(), (std::vector<std::string>{"2.0.0", "2.0.0"}));
  EXPECT_TRUE(loop->restart_requested());
  // Nothing installs again before the program has restarted.
  app::download_and_install_update(state, platform::UpdateOffer{"2.0.1", "", "", "u", "s"});
  EXPECT_EQ(updater->installs().size(), 2u);
}

TEST_F(UpdateServiceTest, AnUpdaterThatCannotBeHadIsLoggedWithoutADialog) {
  // A failing factory is logged with its reason and no dialog is shown.
  use_factory([]() -> util::Result<std::shared_ptr<platform::Updater>> { return util::fail("broken key"); });
  log::Capture logs;
  app::check_for_updates(state);
  EXPECT_TRUE(logs.contains(err, "Updater init failed: broken key"));
  EXPECT_TRUE(dialog->shown().empty());
}

}  // namespace
}  // namespace murmel::updater_testing
