// The shell's Linux layers that need no display: the log-on entry, the URL
// schemes handed to the desktop, the theme's sources and the loop's restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "platform/linux/desktop_theme.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/url_schemes.h"

namespace {

namespace fs = std::filesystem;
using murmel::platform::Theme;
using murmel::platform::linux_impl::DesktopTheme;
using murmel::platform::linux_impl::XdgAutostart;

// Pulls the whole file through its stream buffer into one string, so a test can search the written
// entry with find.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Scratch directory removed on both construction and destruction, so each test starts from an
// empty tree whatever a crashed run left behind.
class TempDir {
 public:
  // The name depends only on the process id, which keeps separate test programmes apart but gives
  // every TempDir in one process the same path.
  TempDir() : path_(fs::temp_directory_path() / ("murmel-layers-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(XdgAutostart, ExecLineQuotesThePathAsOneArgument) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // The expected Exec value is the path inside double quotes; within them a double quote, dollar
  // sign, backtick or backslash gains a backslash, and a percent sign is doubled because the
  // desktop entry format reads %x as a field code. For example, /100%/murmel becomes
  // "/100%%/murmel".
  const Case cases[] = {
      {"/usr/bin/murmel", "\"/usr/bin/murmel\""},
      {"/opt/My Apps/murmel", "\"/opt/My Apps/murmel\""},
      {"/a\"b/$HOME/`x`/murmel", "\"/a\\\"b/\\$HOME/\\`x\\`/murmel\""},
      {"/a\\b/murmel", "\"/a\\\\b/murmel\""},
      {"/100%/murmel", "\"/100%%/murmel\""},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgAutostart::exec_line(c.path), c.exec) << c.path;
}

TEST(XdgAutostart, EntryIsWrittenReadBackByGLibAndRemoved) {
  TempDir dir;
  // The last argument is the configuration base, and the entry goes to its autostart subfolder as
  // "<id>.desktop", as the entry_path check below expects.
  XdgAutostart autostart("com.murmel.app", "Murmel", "/opt/My Apps/murmel", dir.path());
  EXPECT_FALSE(autostart.is_enabled());
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(autostart.entry_path(), dir.path() / "autostart" / "com.murmel.app.desktop");

  // A desktop reads Exec= as an argument vector: one argument, no flags.
  GKeyFile* file = g_key_file_new();
  // GLib's key-file parser reads the entry the way a desktop would, so the test checks the written
  // syntax rather than comparing raw text.
  ASSERT_TRUE(g_key_file_load_from_file(file, autostart.entry_path().c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gint argc = 0;
  gchar** argv = nullptr;
  // g_shell_parse_argv applies shell quoting rules, so the space in "My Apps" must stay inside one
  // argument for argc to be 1.
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
  EXPECT_EQ(argc, 1);
  EXPECT_STREQ(argv[0], "/opt/My Apps/murmel");
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);
  EXPECT_NE(read(autostart.entry_path()).find("Type=Application"), std::string::npos);

  // A second enable over an existing entry must also succeed.
  ASSERT_TRUE(autostart.enable().ok());  // again: the same entry
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(autostart.entry_path()));
  EXPECT_TRUE(autostart.disable().ok());  // nothing to remove is no error
  EXPECT_FALSE(autostart.is_enabled());
}

TEST(XdgAutostart, RelativeExecutableOrUnwritableFolderFails) {
  TempDir dir;
  // A relative executable is refused before anything is written.
  EXPECT_FALSE(XdgAutostart("com.murmel.app", "Murmel", "murmel", dir.path()).enable().ok());
  // A regular file takes the place of the autostart folder, so creating the folder and the entry
  // fails and nothing reads as enabled.
  std::ofstream(dir.path() / "autostart") << "a file where the folder goes";
  XdgAutostart blocked("com.murmel.app", "Murmel", "/usr/bin/murmel", dir.path());
  EXPECT_FALSE(blocked.enable().ok());
  EXPECT_FALSE(blocked.is_enabled());
}

TEST(OpenableUrl, OnlyWebMailAndPhoneSchemes) {
  for (const char* url : {"https://example.org", "HTTP://example.org", "mailto:a@b.c", "tel:+351210000000"})
    EXPECT_TRUE(murmel::platform::check_openable_url(url).ok()) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "", "smb://host/share"})
    EXPECT_FALSE(murmel::platform::check_openable_url(url).ok()) << url;
}

TEST(DesktopTheme, SourcesReadAsTheDesktopMeansThem) {
  // Portal scheme 1 means dark and 2 means light; 0 is no preference and gives no theme. On the
  // GTK side, either the prefer-dark flag or a dark theme name gives Dark, and a missing name
  // gives Light.
  EXPECT_EQ(DesktopTheme::from_portal_scheme(1), std::optional(Theme::Dark));
  EXPECT_EQ(DesktopTheme::from_portal_scheme(2), std::optional(Theme::Light));
  EXPECT_EQ(DesktopTheme::from_portal_scheme(0), std::nullopt);  // no preference: the toolkit decides
  EXPECT_EQ(DesktopTheme::from_gtk(true, "Adwaita"), Theme::Dark);
  EXPECT_EQ(DesktopTheme::from_gtk(false, "Adwaita-dark"), Theme::Dark);
  EXPECT_EQ(DesktopTheme::from_gtk(false, "Adwaita"), Theme::Light);
  EXPECT_EQ(DesktopTheme::from_gtk(false, nullptr), Theme::Light);
}

TEST(GlibMainLoop, RestartEndsTheRunAndAsksForANewOne) {
  murmel::platform::GlibMainLoop loop;
  EXPECT_FALSE(loop.restart_requested());
  // The posted callback waits until run() starts; restart() then makes run() return 0 and leaves
  // restart_requested() set for the caller to start again.
  ASSERT_TRUE(loop.post([&] { loop.restart(); }).ok());
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(loop.restart_requested());
}

}  // namespace
