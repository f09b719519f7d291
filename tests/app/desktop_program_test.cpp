// The real program on a private desktop (Xvfb, a session bus, openbox),
// driven from outside as a user would: which windows it makes and shows,
// what closing does, a later launch, the log-on entry and the first start's
// files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "murmel_process.h"

// Last: Xlib's macros (Bool, Status, None) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using murmel::test_app::DesktopSession;
using murmel::test_app::eventually;
using murmel::test_app::first_critical_of_ours;
using murmel::test_app::murmel_binary;
using murmel::test_app::MurmelProcess;
using murmel::test_app::read_file;
using murmel::test_app::shared_desktop;
using murmel::test_app::UserFolders;

constexpr const char* kReady = "Core initialised";

// A window's pixels (0xRRGGBB) as a screenshot tool reads them from the
// server; none while the window is not viewable.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

std::optional<Picture> capture(const std::string& display, unsigned long window) {
  // A window unmapped between the two requests answers BadMatch: no picture.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return std::nullopt;
  std::optional<Picture> picture;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable) {
    if (XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
      picture.emplace();
      picture->width = attributes.width;
      picture->height = attributes.height;
      for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px)
          picture->pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, px, y)) & 0xffffffu);
      XDestroyImage(image);
    }
  }
  XCloseDisplay(x);
  return picture;
}

// The main page as drawn: its background (light #fbfbfb or dark #2c2b29)
// fills most of the window and its logo is drawn in strokes well apart from
// it. A blank view, or WebKit's page for a load that failed, is neither.
bool shows_the_main_page(const Picture& picture) {
  if (picture.pixels.empty()) return false;
  std::size_t light = 0;
  std::size_t dark = 0;
  for (auto p : picture.pixels) {
    light += p == 0xfbfbfbu;
    dark += p == 0x2c2b29u;
  }
  const std::uint32_t background = light >= dark ? 0xfbfbfbu : 0x2c2b29u;
  const std::size_t filled = std::max(light, dark);
  auto channel_gap = [background](std::uint32_t p) {
    int gap = 0;
    for (int shift : {0, 8, 16})
      gap = std::max(gap, std::abs(static_cast<int>((p >> shift) & 0xffu) - static_cast<int>((background >> shift) & 0xffu)));
    return gap;
  };
  std::size_t strokes = 0;
  for (auto p : picture.pixels) strokes += channel_gap(p) > 96;
  return filled * 2 > picture.pixels.size() && strokes > 500;
}

class DesktopProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop().ok()) << desktop().error();
  }
  void TearDown() override {
    for (auto& process : processes_) {
      if (process->running()) process->kill(SIGTERM);
      process->wait(std::chrono::seconds(20));
      // Our own process never logs or prints a CRITICAL line.
      EXPECT_EQ(first_critical_of_ours(process->out()), "") << process->out();
      EXPECT_EQ(first_critical_of_ours(process->err()), "") << process->err();
    }
    EXPECT_EQ(read_file(user_.log_file()).find("CRITICAL"), std::string::npos);
  }

  static DesktopSession& desktop() { return shared_desktop(); }
  fs::path data() const { return user_.root() / "data" / "com.murmel.app"; }

  void seed(const nlohmann::json& settings) {
    fs::create_directories(data());
    std::ofstream(data() / "settings_store.json") << nlohmann::json{{"settings", settings}}.dump();
  }

  MurmelProcess& launch(std::vector<std::string> args = {}) {
    processes_.push_back(std::make_unique<MurmelProcess>(
        MurmelProcess::Options{murmel_binary(), std::move(args), user_.environment()}));
    return *processes_.back();
  }

  // Started and past its core, listening for later launches.
  MurmelProcess& start(std::vector<std::string> args = {}) {
    const auto before = readies();
    auto& process = launch(std::move(args));
    EXPECT_TRUE(eventually([&] { return readies() > before || !process.running(); })) << process.err();
    EXPECT_TRUE(process.running()) << process.err();
    return process;
  }

  std::size_t readies() const {
    const auto log = read_file(user_.log_file());
    std::size_t n = 0;
    for (auto at = log.find(kReady); at != std::string::npos; at = log.find(kReady, at + 1)) ++n;
    return n;
  }

  // The X ids of the visible windows titled like the main window.
  std::vector<unsigned long> main_window_ids() const {
    auto found = desktop().run({"xdotool", "search", "--onlyvisible", "--name", "^Murmel$"});
    std::vector<unsigned long> ids;
    std::istringstream lines(found.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(std::stoul(line));
    return ids;
  }

  bool main_window_shown() const {
    auto found = desktop().run({"xdotool", "search", "--onlyvisible", "--name", "^Murmel$"});
    return found.status == 0 && !found.out.empty();
  }

  // The "Recording" window's line in the window tree, and its map state.
  std::string overlay_line() const {
    auto tree = desktop().run({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.out);
    for (std::string line; std::getline(lines, line);) {
      const auto id = line.find("0x");
      if (id != std::string::npos && line.find("\"Recording\":") != std::string::npos) return line.substr(id);
    }
    return {};
  }

  UserFolders user_;
  std::vector<std::unique_ptr<MurmelProcess>> processes_;
};

TEST_F(DesktopProgram, FirstStartCreatesItsFilesAndShowsTheWindow) {
  auto& first = start();
  // Nothing stored yet: start-hidden is on by default, but no notification
  // area answers on this desktop, so the window shows after the wait.
  EXPECT_TRUE(eventually([&] { return main_window_shown(); })) << first.err();

  auto stored = nlohmann::json::parse(read_file(data() / "settings_store.json"));
  EXPECT_EQ(stored["settings"].size(), 42u);
  EXPECT_TRUE(fs::is_directory(data() / "recordings"));
  EXPECT_TRUE(fs::is_directory(data() / "models"));
  EXPECT_TRUE(fs::is_regular_file(user_.log_file()));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((data() / "history.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(DesktopProgram, MainWindowShowsTheEmbeddedPage) {
  seed({{"start_hidden", false}, {"bindings", nlohmann::json::object()}, {"push_to_talk", false},
        {"audio_feedback", false}});
  auto& first = start();
  std::optional<Picture> picture;
  ASSERT_TRUE(eventually([&] {
    for (auto id : main_window_ids()) {
      picture = capture(desktop().display(), id);
      if (picture && shows_the_main_page(*picture)) return true;
    }
    return false;
  })) << first.err();
  EXPECT_GE(picture->width, 680);
  EXPECT_GE(picture->height, 570);
}

TEST_F(DesktopProgram, OverlayWindowExistsUnmappedAtItsSize) {
  start();
  std::string line;
  ASSERT_TRUE(eventually([&] { return !(line = overlay_line()).empty(); }));
  EXPECT_NE(line.find("172x36"), std::string::npos) << line;
  const auto id = line.substr(0, line.find(' '));
  auto info = desktop().run({"xwininfo", "-id", id});
  EXPECT_NE(info.out.find("Map State: IsUnMapped"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Depth: 32"), std::string::npos) << info.out;  // the transparent visual
}

TEST_F(DesktopProgram, VisibilityFollowsTheRule) {
  struct Case {
    const char* name;
    nlohmann::json settings;
    std::vector<std::string> args;
  };
  // Each of these must show the window: nothing could bring a hidden one back.
  const Case cases[] = {
      {"start hidden off", {{"start_hidden", false}}, {}},
      {"tray icon off", {{"start_hidden", true}, {"show_tray_icon", false}}, {}},
      {"--no-tray", {{"start_hidden", true}}, {"--start-hidden", "--no-tray"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = c.settings;
    settings["bindings"] = nlohmann::json::object();
    settings["push_to_talk"] = false;
    settings["audio_feedback"] = false;
    seed(settings);
    auto& process = start(c.args);
    EXPECT_TRUE(eventually([&] { return main_window_shown(); }));
    process.kill(SIGTERM);
    EXPECT_EQ(process.wait(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_TRUE(eventually([&] { return !main_window_shown(); }));
  }
}

TEST_F(DesktopProgram, ClosingHidesAndALaterLaunchShowsAgain) {
  seed({{"start_hidden", false}, {"bindings", nlohmann::json::object()}, {"push_to_talk", false},
        {"audio_feedback", false}});
  auto& first = start();
  ASSERT_TRUE(eventually([&] { return main_window_shown(); }));

  EXPECT_EQ(desktop().run({"wmctrl", "-c", "Murmel"}).status, 0);
  EXPECT_TRUE(eventually([&] { return !main_window_shown(); }));
  EXPECT_TRUE(first.running());

  auto& second = launch();
  EXPECT_EQ(second.wait(std::chrono::seconds(30)), std::optional<int>(0)) << second.err();
  EXPECT_TRUE(eventually([&] { return main_window_shown(); }));
  EXPECT_TRUE(first.running());
}

TEST_F(DesktopProgram, LogOnEntryFollowsTheSetting) {
  const auto entry = user_.root() / "config" / "autostart" / "com.murmel.app.desktop";
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    seed({{"autostart_enabled", enabled}, {"bindings", nlohmann::json::object()}, {"push_to_talk", false},
          {"audio_feedback", false}});
    auto& process = start();
    EXPECT_EQ(fs::exists(entry), enabled);
    if (enabled) {
      const auto text = read_file(entry);
      // The absolute path of this executable, quoted, no flags.
      EXPECT_NE(text.find("Exec=\"" + fs::canonical(murmel_binary()).string() + "\"\n"), std::string::npos) << text;
    }
    process.kill(SIGTERM);
    EXPECT_EQ(process.wait(std::chrono::seconds(20)), std::optional<int>(0));
  }
}

}  // namespace
