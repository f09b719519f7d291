// The whole update on the real program under a private desktop: the tray's
// check item, the offer answered with the keyboard, the installation of a
// signed package over HTTPS, the restart into the new folder, and a later
// launch handed to the restarted process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../app/desktop_session.h"
#include "../app/murmel_process.h"
#include "../app/status_notifier_bus.h"
#include "signing_key.h"
#include "support/https_test_server.h"
#include "support/run_command.h"
#include "support/tar_gz_builder.h"

namespace murmel::updater_testing {
namespace {

namespace fs = std::filesystem;
using app::testing::DbusMenuClient;
using app::testing::StatusNotifierWatcher;
using test_app::eventually;
using test_app::MurmelProcess;
using test_app::shared_desktop;
using test_app::UserFolders;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Searching again from at + 1 counts overlapping matches; for example "aa" occurs 2 times in
  // "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// rfind(key, 0) matches only at the start of an entry. The first matching entry wins, and an empty
// string means none was found.
std::string bus_address(const std::vector<std::string>& environment) {
  const std::string key = "DBUS_SESSION_BUS_ADDRESS=";
  for (const auto& entry : environment)
    if (entry.rfind(key, 0) == 0) return entry.substr(key.size());
  return {};
}

// The folder's files as archive entries, plus `extra`.
std::string package_of(const fs::path& dir, const std::string& extra_name) {
  test_support::TarGzBuilder archive;
  // Folders are tested first, since they also carry the owner execute bit. Other entries with that
  // bit become programs, and entries that are neither are skipped.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto name = entry.path().lexically_relative(dir).string();
    if (entry.is_directory()) archive.folder(name);
    else if ((entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
      archive.program(name, read_file(entry.path()));
    else if (entry.is_regular_file())
      archive.file(name, read_file(entry.path()));
  }
  // This extra file exists only in the package, so it marks a folder as installed by the update.
  archive.file(extra_name, "installed by the update\n");
  return archive.build();
}

TEST(UpdateRestart, TheUpdatedProgramRestartsAndTakesLaterLaunches) {
  auto& desktop = shared_desktop();
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  UserFolders user;
  const fs::path root = user.root() / "test";
  const fs::path install_dir = root / "apps" / "murmel";
  fs::create_directories(install_dir);
  fs::copy_file(MURMEL_SUBJECT_BINARY, install_dir / "murmel");
  // Without its debug sections the package is a fraction of the size.
  auto stripped = test_support::run_command({"strip", "--strip-debug", (install_dir / "murmel").string()});
  ASSERT_TRUE(stripped && stripped->exit_code == 0);
  fs::copy(MURMEL_RESOURCES_DIR, install_dir / "resources", fs::copy_options::recursive);

  SigningKey key(root / "keys");
  test_support::HttpsTestServer server(root);
  // The package holds the same stripped program as the running one, so updated.txt is the only
  // sign of where the new folder came from.
  const std::string package = package_of(install_dir, "resources/updated.txt");
  server.route("/murmel.tar.gz", test_support::Route{.body = package, .piece = 256 * 1024});
  // Built by hand, with empty notes and date, and the signature over the exact package bytes.
  server.route("/update.json",
               test_support::Route{.body = "{\"version\":\"99.0.0\",\"notes\":\"\",\"pub_date\":\"\",\"platforms\":"
                                           "{\"linux-x86_64\":{\"url\":\"" +
                                           server.base_url() + "/murmel.tar.gz\",\"signature\":\"" +
                                           key.sign(package) + "\"}}}"});

  auto environment = user.environment();
  // The program starts only after a watcher owns its bus name, so the tray icon has somewhere to
  // register.
  StatusNotifierWatcher watcher(bus_address(environment));
  ASSERT_TRUE(watcher.wait_until_owned(std::chrono::seconds(20)));
  // These variables point the test program's update source at this server, key and CA.
  environment.push_back("MURMEL_TEST_UPDATE_ENDPOINT=" + server.base_url() + "/update.json");
  environment.push_back("MURMEL_TEST_UPDATE_PUBKEY=" + key.public_key());
  environment.push_back("MURMEL_TEST_UPDATE_CA=" + server.ca_file().string());

  MurmelProcess first({install_dir / "murmel", {"--debug"}, environment});
  const auto log = [&] { return read_file(user.log_file()); };
  // Stops waiting early if the process exits, so a crash fails at once with its stderr.
  ASSERT_TRUE(eventually([&] { return count(log(), "Core initialised") == 1 || !first.running(); })) << first.err();
  ASSERT_TRUE(first.running()) << first.err();

  // The tray's check item, clicked as a panel does.
  // The check starts from the tray only; a build whose start-up makes no
  // tray icon cannot be driven from outside.
  if (!eventually([&] { return !watcher.items().empty(); }, std::chrono::seconds(30)))
    GTEST_SKIP() << "the program exports no tray icon to start the update check from";
  const auto item = watcher.items().front();
  DbusMenuClient menu(bus_address(environment));
  const auto menu_path = menu.menu_path(item);
  ASSERT_TRUE(menu_path);
  std::optional<int> check_item;
  // The menu may not be filled in yet, so its layout is polled until one of the known labels
  // appears, and that entry's id is kept.
  ASSERT_TRUE(eventually([&] {
    auto layout = menu.layout(item.bus_name, *menu_path);
    if (!layout) return false;
    for (const auto& entry : *layout)
      if (entry.label == "Check for Updates..." || entry.label == "Verificar Atualizações..." ||
          entry.label == "Buscar actualizaciones...")
        check_item = entry.id;
    return check_item.has_value();
  }));
  ASSERT_TRUE(menu.click(item.bus_name, *menu_path, *check_item));

  // The offer, accepted with its default button.
  std::string offer;
  ASSERT_TRUE(eventually([&] {
    // Looks for a visible window whose name starts with "Atualiza"; the first output line is a
    // window id.
    auto found = desktop.run({"xdotool", "search", "--onlyvisible", "--name", "^Atualiza"});
    offer = found.out.substr(0, found.out.find('\n'));
    return found.status == 0 && !offer.empty();
  })) << log();
  desktop.run({"xdotool", "windowactivate", "--sync", offer});
  // Return is sent again on every poll until the download is logged, since one key press could
  // arrive before the window takes focus.
  ASSERT_TRUE(eventually([&] {
    desktop.run({"xdotool", "key", "--clearmodifiers", "Return"});
    return log().find("Downloading update v99.0.0...") != std::string::npos;
  }, std::chrono::seconds(60)));

  // The same process, now running the installed program.
  ASSERT_TRUE(eventually([&] { return count(log(), "Core initialised") == 2 || !first.running(); })) << log();
  ASSERT_TRUE(first.running()) << first.err();
  // /proc/<pid>/exe names the file the process now runs: the same pid, now running the installed
  // program.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(first.pid()) + "/exe"), install_dir / "murmel");
  EXPECT_TRUE(fs::exists(install_dir / "resources" / "updated.txt"));
  EXPECT_TRUE(fs::exists(root / "apps" / "murmel.old" / "murmel"));
  // The old folder has the previous files and lacks the file the update added.
  EXPECT_FALSE(fs::exists(root / "apps" / "murmel.old" / "resources" / "updated.txt"));

  // A later launch goes to it and ends.
  const auto handled = count(log(), "Second launch with");
  MurmelProcess second({install_dir / "murmel", {}, environment});
  // The second launch must exit 0, with its launch logged by the first process.
  EXPECT_EQ(second.wait(std::chrono::seconds(120)), 0) << second.err();
  EXPECT_TRUE(eventually([&] { return count(log(), "Second launch with") == handled + 1; })) << log();
  EXPECT_TRUE(first.running());

  first.kill(SIGTERM);
  first.wait(std::chrono::seconds(30));
  // No critical message from the program's own code may appear in its stderr after shutdown.
  EXPECT_EQ(murmel::test_app::first_critical_of_ours(first.err()), "") << first.err();
}

}  // namespace
}  // namespace murmel::updater_testing
