// The opener's microphone settings through GIO, on desktop entries of a
// temporary data folder: each entry's program writes a marker file, so a test
// sees which program the opener started.
#include "platform/linux/gio_opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using murmel::platform::linux_impl::GioOpener;

// GIO reads XDG_DATA_DIRS and the applications folders once, at the first
// look-up in the process: the entries are written before any test runs.
class SoundSettingsEntries : public ::testing::Environment {
 public:
  static fs::path root() { return root_; }
  static fs::path marker(const std::string& name) { return root_ / (name + ".marker"); }

  void SetUp() override {
    char pattern[] = "/tmp/murmel-desktop-entries-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "applications");
    for (const char* name : {"first", "second"}) entry(name, "/usr/bin/touch " + marker(name).string());
    // Installed once, its program gone since: not installed.
    entry("stale", (root_ / "uninstalled-program").string());
    const char* dirs = getenv("XDG_DATA_DIRS");
    const std::string system = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    setenv("XDG_DATA_DIRS", (root_.string() + ":" + system).c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

 private:
  static void entry(const std::string& name, const std::string& exec) {
    std::ofstream(root_ / "applications" / ("murmel-test-" + name + "-sound.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Sound " << name << "\nExec=" << exec << "\n";
  }
  static inline fs::path root_;
};

const auto* const kEntries = ::testing::AddGlobalTestEnvironment(new SoundSettingsEntries);

std::string id(const char* name) { return std::string("murmel-test-") + name + "-sound.desktop"; }

bool wait_for_file(const fs::path& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(GioOpenerTest, MicrophoneSettingsStartTheFirstInstalledProgram) {
  GioOpener opener({id("absent"), id("stale"), id("first"), id("second")});
  auto status = opener.open_microphone_settings();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(wait_for_file(SoundSettingsEntries::marker("first")));
  EXPECT_FALSE(fs::exists(SoundSettingsEntries::marker("second")));
}

TEST(GioOpenerTest, MicrophoneSettingsFailWhenNoneIsInstalled) {
  auto none = GioOpener({id("absent"), id("stale")}).open_microphone_settings();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), murmel::platform::linux_impl::kNoSoundSettings);
}

}  // namespace
