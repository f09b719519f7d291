// The real program with a notification area: a StatusNotifierWatcher on a
// session bus of the test's own, which the program's tray registers with.
// Driven from outside as a panel and a user would: the exported menu read and
// clicked over com.canonical.dbusmenu, windows looked up on the private X
// server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "murmel_process.h"
#include "status_notifier_bus.h"

namespace {

namespace fs = std::filesystem;
using murmel::app::testing::DbusMenuClient;
using murmel::app::testing::ExportedEntry;
using murmel::app::testing::PrivateSessionBus;
using murmel::app::testing::StatusNotifierWatcher;
using murmel::test_app::eventually;
using murmel::test_app::first_critical_of_ours;
using murmel::test_app::murmel_binary;
using murmel::test_app::MurmelProcess;
using murmel::test_app::read_file;
using murmel::test_app::shared_desktop;
using murmel::test_app::UserFolders;
using namespace std::chrono_literals;

constexpr auto kExit = std::chrono::seconds(120);

class TrayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shared_desktop().ok()) << shared_desktop().error();
    ASSERT_FALSE(bus_.address().empty()) << "no private session bus";
    ASSERT_TRUE(watcher_.wait_until_owned(20s));
  }

  void TearDown() override {
    for (auto& process : processes_) {
      if (process->running()) process->kill(SIGTERM);
      process->wait(std::chrono::seconds(20));
      EXPECT_EQ(first_critical_of_ours(process->err()), "") << process->err();
    }
  }

  fs::path data() const { return user_.root() / "data" / "com.murmel.app"; }

  void seed(const nlohmann::json& settings) {
    fs::create_directories(data());
    std::ofstream(data() / "settings_store.json") << nlohmann::json{{"settings", settings}}.dump();
  }

  // The user's folders on the shared desktop, with this test's bus as the
  // session bus.
  std::vector<std::string> environment() const {
    auto env = user_.environment();
    std::erase_if(env, [](const std::string& e) { return e.starts_with("DBUS_SESSION_BUS_ADDRESS="); });
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
    return env;
  }

  MurmelProcess& launch(std::vector<std::string> args = {}) {
    processes_.push_back(
        std::make_unique<MurmelProcess>(MurmelProcess::Options{murmel_binary(), std::move(args), environment()}));
    return *processes_.back();
  }

  // The program's item as the watcher saw it register, and its menu's path.
  bool find_item(MurmelProcess& process) {
    if (!eventually([&] { return !watcher_.items().empty() || !process.running(); })) return false;
    if (watcher_.items().empty()) return false;
    item_ = watcher_.items().front();
    DbusMenuClient client(bus_.address());
    std::optional<std::string> path;
    if (!eventually([&] { return (path = client.menu_path(item_)).has_value() || !process.running(); })) return false;
    menu_path_ = path.value_or("");
    return !menu_path_.empty();
  }

  // The exported top-level entries once they include one labelled `label`.
  std::optional<ExportedEntry> entry(const std::string& label) {
    DbusMenuClient client(bus_.address());
    std::optional<ExportedEntry> found;
    eventually([&] {
      auto menu = client.layout(item_.bus_name, menu_path_);
      if (!menu) return false;
      for (const auto& e : *menu)
        if (e.label == label) found = e;
      return found.has_value();
    }, 60s);
    return found;
  }

  bool window_shown() const {
    auto found = shared_desktop().run({"xdotool", "search", "--onlyvisible", "--name", "^Murmel$"});
    return found.status == 0 && !found.out.empty();
  }

  PrivateSessionBus bus_;
  StatusNotifierWatcher watcher_{bus_.address()};
  UserFolders user_;
  std::vector<std::unique_ptr<MurmelProcess>> processes_;
  StatusNotifierWatcher::Item item_;
  std::string menu_path_;
};

TEST_F(TrayProgram, QuitInTheMenuEndsWithZeroAndTheSettingsOnDisk) {
  seed({{"app_language", "en"},
        {"start_hidden", false},
        {"autostart_enabled", false},
        {"bindings", nlohmann::json::object()},
        {"audio_feedback", false}});
  auto& program = launch();
  ASSERT_TRUE(find_item(program)) << program.err();
  const auto quit = entry("Quit");
  ASSERT_TRUE(quit) << program.err();
  EXPECT_TRUE(quit->enabled);

  DbusMenuClient client(bus_.address());
  ASSERT_TRUE(client.click(item_.bus_name, menu_path_, quit->id));
  ASSERT_EQ(program.wait(kExit), std::optional<int>(0)) << program.err();

  // The way out ran: the settings written whole, the socket for later
  // launches gone, the log's last words there.
  const auto stored = nlohmann::json::parse(read_file(data() / "settings_store.json"), nullptr, false);
  ASSERT_TRUE(stored.is_object()) << read_file(data() / "settings_store.json");
  EXPECT_EQ(stored["settings"].size(), 42u);
  EXPECT_EQ(stored["settings"]["app_language"], "en");
  EXPECT_FALSE(fs::exists(user_.runtime_dir() / "com.murmel.app" / "instance.sock"));
  EXPECT_NE(read_file(user_.log_file()).find("[murmel_lib][DEBUG] Shut down"), std::string::npos)
      << read_file(user_.log_file());
}

TEST_F(TrayProgram, StartHiddenStaysHiddenWhileTheTrayCanBringItBack) {
  seed({{"start_hidden", true},
        {"show_tray_icon", true},
        {"autostart_enabled", false},
        {"bindings", nlohmann::json::object()},
        {"audio_feedback", false}});
  auto& program = launch();
  ASSERT_TRUE(find_item(program)) << program.err();
  // The start-up has had its answer from the notification area.
  ASSERT_TRUE(eventually([&] {
    return read_file(user_.log_file()).find("A notification area shows the tray icon") != std::string::npos ||
           !program.running();
  })) << read_file(user_.log_file());
  EXPECT_TRUE(program.running()) << program.err();
  EXPECT_FALSE(window_shown());
  // The window exists, hidden: a later launch brings it up.
  auto found = shared_desktop().run({"xdotool", "search", "--name", "^Murmel$"});
  EXPECT_EQ(found.status, 0);
  auto& later = launch();
  EXPECT_EQ(later.wait(kExit), std::optional<int>(0)) << later.err();
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
}

}  // namespace
