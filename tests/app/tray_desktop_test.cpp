// The real tray on a private X server and D-Bus session: the indicator
// registers with a StatusNotifierWatcher, its exported menu shows the idle
// entries in the chosen language, and clicks sent over D-Bus reach the tray
// actions. Any GLib CRITICAL our process logs fails the test.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "../m4a/xvfb_display.h"
#include "platform/linux/ayatana_tray.h"
#include "status_notifier_bus.h"
#include "tray_fixture.h"

namespace murmel::app::testing {
namespace {

using namespace std::chrono_literals;

// Appended to by the log writer on whichever thread logs and read in TearDown, so every access
// takes the mutex.
std::mutex g_criticals_mutex;
std::vector<std::string> g_criticals;

// GLib's structured log writer here: it records the MESSAGE field of each critical or fatal entry,
// then passes every entry to GLib's default writer so the output still appears. An entry without a
// MESSAGE field records an empty string and still fails the test.
GLogWriterOutput record_criticals(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL)) {
    std::string message;
    for (gsize i = 0; i < n; ++i)
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    std::lock_guard lock(g_criticals_mutex);
    g_criticals.push_back(message);
  }
  return g_log_writer_default(level, fields, n, nullptr);
}

class DesktopTray : public TrayTest {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<platform::fake::TempPaths>();
    const auto runtime = home_->root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", home_->root().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
      const auto dir = home_->root() / var;
      fs::create_directories(dir);
      ::setenv(var, dir.c_str(), 1);
    }
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    // The X server and bus start after HOME and the XDG variables are set, and their names are
    // exported only once each exists.
    display_ = std::make_unique<m4a_test::XvfbDisplay>();
    bus_ = std::make_unique<PrivateSessionBus>();
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    // This is set before gtk_init_check, so criticals raised during GTK start-up count too.
    g_log_set_writer_func(record_criticals, nullptr, nullptr);
    // An empty display name or bus address means failure, and the && chain then skips
    // gtk_init_check; SetUp asserts this flag, so every test fails early when the environment is
    // missing.
    gtk_ready_ = !display_->name().empty() && !bus_->address().empty() && gtk_init_check(nullptr, nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(gtk_ready_) << "no private X server, D-Bus session or GTK";
    // create_tray() uses this factory instead of the fake tray, so the service drives a real
    // indicator; a creation error becomes the factory's failure.
    make_tray_ = [](const fs::path& first) -> util::Result<std::shared_ptr<platform::Tray>> {
      auto tray = platform::linux_impl::AyatanaTray::create("com.murmel.app", first);
      if (!tray) return util::fail(tray.error());
      return std::shared_ptr<platform::Tray>(*tray);
    };
  }

  void TearDown() override {
    std::lock_guard lock(g_criticals_mutex);
    // gtest evaluates the streamed message only when the expectation fails, so front() only ever
    // reads a non-empty vector. Nothing here clears the vector, so a critical in one test also
    // fails every later test.
    EXPECT_TRUE(g_criticals.empty()) << "first CRITICAL: " << g_criticals.front();
  }

  // Runs the GTK loop until `done` holds, at most `bound`.
  static bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // done is checked before the deadline, so a condition that holds late still returns true; an
    // iteration that dispatched nothing is followed by a 1 ms sleep rather than a spin.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Runs `call` on a thread of its own while the GTK loop serves it.
  template <class F>
  static auto off_main(F call) {
    // The tray answering this D-Bus call is served by this thread's GTK loop, so the call must
    // block elsewhere while the loop keeps running. If the 30 s pump ends first, get() still waits
    // for the call.
    auto future = std::async(std::launch::async, std::move(call));
    pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }, 30s);
    return future.get();
  }

  // The registered item's menu, once it shows the expected number of entries.
  std::optional<std::vector<ExportedEntry>> exported_menu(StatusNotifierWatcher& watcher, std::size_t entries) {
    // This stores the first registered item and its menu path in item_ and menu_path_, which
    // click() reuses, so click() needs a successful call here first.
    if (!pump_until([&] { return !watcher.items().empty(); })) return std::nullopt;
    item_ = watcher.items().front();
    DbusMenuClient client(bus_->address());
    menu_path_ = off_main([&] { return client.menu_path(item_); }).value_or("");
    if (menu_path_.empty()) return std::nullopt;
    std::optional<std::vector<ExportedEntry>> menu;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The exported layout can lag behind the tray, so it is re-read about every 20 ms until it has
    // `entries` entries. After 15 s the last layout read is returned anyway, and the caller's
    // comparison shows what was seen.
    while (std::chrono::steady_clock::now() < deadline) {
      menu = off_main([&] { return client.layout(item_.bus_name, menu_path_); });
      if (menu && menu->size() == entries) return menu;
      pump_until([] { return false; }, 20ms);
    }
    return menu;
  }

  // Only top-level entries are searched; the first label match is clicked by its id, and false
  // means no match or a failed read.
  bool click(const std::string& label) {
    DbusMenuClient client(bus_->address());
    auto menu = off_main([&] { return client.layout(item_.bus_name, menu_path_); });
    if (!menu) return false;
    for (const auto& entry : *menu)
      if (entry.label == label) return off_main([&] { return client.click(item_.bus_name, menu_path_, entry.id); });
    return false;
  }

  // The static members are built once per suite and shared by its tests, while item_ and
  // menu_path_ belong to each test.
  static inline std::unique_ptr<platform::fake::TempPaths> home_;
  static inline std::unique_ptr<m4a_test::XvfbDisplay> display_;
  static inline std::unique_ptr<PrivateSessionBus> bus_;
  static inline bool gtk_ready_ = false;
  StatusNotifierWatcher::Item item_;
  std::string menu_path_;
};

std::vector<std::string> labels(const std::vector<ExportedEntry>& menu) {
  std::vector<std::string> out;
  for (const auto& entry : menu) out.push_back(entry.type == "separator" ? "---" : entry.label);
  return out;
}

TEST_F(DesktopTray, RegistersWithTheWatcherAndExportsTheIdleMenuInPortuguese) {
  set([](settings::AppSettings& s) {
    s.app_language = "pt";
    s.selected_model = "beta";
  });
  StatusNotifierWatcher watcher(bus_->address());
  ASSERT_TRUE(watcher.wait_until_owned(10s));
  build();

  // The eleven entries are version, copy, model submenu, unload, settings, updates and quit, plus
  // four separators.
  auto menu = exported_menu(watcher, 11);
  ASSERT_TRUE(menu);
  EXPECT_EQ(labels(*menu), (std::vector<std::string>{std::string("Murmel v") + MURMEL_VERSION, "---",
                                                     "Copiar última transcrição", "---", "Beta", "Descarregar modelo",
                                                     "---", "Configurações...", "Verificar Atualizações...", "---",
                                                     "Sair"}));
  EXPECT_FALSE((*menu)[0].enabled);
  // Unload stays disabled because no model has been loaded.
  EXPECT_FALSE((*menu)[5].enabled);
  // The submenu is titled with the selected model's name, and its three children are the
  // downloaded models of build()'s default list.
  ASSERT_TRUE((*menu)[4].submenu);
  ASSERT_EQ((*menu)[4].children.size(), 3u);
  EXPECT_EQ((*menu)[4].children[0].label, "Beta");

  // The host loads the picture from the absolute file name the item exports.
  {
    DbusMenuClient client(bus_->address());
    const auto icon = off_main([&] { return client.item_property(item_, "IconName"); });
    ASSERT_TRUE(icon);
    EXPECT_TRUE(fs::path(*icon).is_absolute()) << *icon;
    EXPECT_TRUE(fs::is_regular_file(*icon)) << *icon;
    EXPECT_EQ(fs::path(*icon).extension(), ".png");
  }

  // A click on the copy item over D-Bus reaches the tray actions.
  {
    // The row goes straight into the history database so the copy action has a latest
    // transcription to find.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history_->db_path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                           "transcription_text) VALUES ('murmel-1.wav', 1, 0, 't', 'pressão arterial normal')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(click("Copiar última transcrição"));
  EXPECT_TRUE(pump_until([&] {
    auto content = clipboard_->content();
    return std::holds_alternative<std::string>(content) && std::get<std::string>(content) == "pressão arterial normal";
  }));

  // The dictation layout replaces it, and "Sair" ends the loop with status 0.
  service_->change_tray_icon(pipeline::TrayIconState::Recording);
  menu = exported_menu(watcher, 10);
  ASSERT_TRUE(menu);
  EXPECT_EQ((*menu)[2].label, "Cancelar");
  ASSERT_TRUE(click("Sair"));
  EXPECT_TRUE(pump_until([&] {
    // Quit is posted to the fixture's manual main loop, so its tasks must run before exited()
    // turns true.
    loop_->run_pending();
    return loop_->exited();
  }));
  EXPECT_EQ(loop_->exit_code(), 0);
}

TEST_F(DesktopTray, HostWaitSaysNoUntilAWatcherWithAHostAppears) {
  build();
  std::optional<bool> first;
  // No watcher exists on the private bus yet, so the 300 ms wait answers false.
  service_->wait_for_host(300ms, [&](bool present) { first = present; });
  ASSERT_TRUE(pump_until([&] { return first.has_value(); }));
  EXPECT_FALSE(*first);

  // A panel that starts after the program: the answer comes when it registers.
  std::optional<bool> second;
  service_->wait_for_host(20s, [&](bool present) { second = present; });
  StatusNotifierWatcher watcher(bus_->address());
  ASSERT_TRUE(pump_until([&] { return second.has_value(); }));
  EXPECT_TRUE(*second);
  // The indicator registers with the late watcher too.
  EXPECT_TRUE(pump_until([&] { return !watcher.items().empty(); }));
}

}  // namespace
}  // namespace murmel::app::testing
