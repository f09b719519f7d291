// The GTK clipboard under a private Xvfb, read back with xclip as another
// application would. GTK initialises once per process: ctest runs each test
// in a process of its own.
#include "platform/linux/gtk_system_clipboard.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "history/clipboard/recording_clipboard.h"
#include "wav_fixtures.h"
#include "xvfb_display.h"

using murmel::platform::linux_impl::GtkSystemClipboard;
using m4a_test::run;

namespace {

// GTK initialised and its main loop running on a thread of its own, as the
// application's UI thread would.
class GtkLoopThread {
 public:
  explicit GtkLoopThread(const std::string& display) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([&, display] {
      ::setenv("DISPLAY", display.c_str(), 1);
      // No accessibility bus here: its bridge would only add D-Bus noise.
      ::setenv("NO_AT_BRIDGE", "1", 1);
      bool ok = gtk_init_check(nullptr, nullptr);
      loop_ = g_main_loop_new(nullptr, FALSE);
      ready.set_value(ok);
      if (ok) g_main_loop_run(loop_);
    });
    ok_ = started.get();
  }
  ~GtkLoopThread() {
    g_idle_add(
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    if (!ok_) g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  bool ok() const { return ok_; }

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  bool ok_ = false;
};

std::string xclip_out(const std::string& display, const std::string& target) {
  return run("DISPLAY=" + display + " timeout 10 xclip -selection clipboard -o -t " + target + " 2>&1");
}

class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.name().empty()) << "Xvfb did not start";
    loop_ = std::make_unique<GtkLoopThread>(xvfb_.name());
    ASSERT_TRUE(loop_->ok());
  }
  void TearDown() override { loop_.reset(); }
  m4a_test::XvfbDisplay xvfb_;
  std::unique_ptr<GtkLoopThread> loop_;
};

TEST_F(GtkClipboardTest, ARecordingIsOfferedAsACopiedFileToOtherApplications) {
  GtkSystemClipboard clipboard;
  ASSERT_TRUE(clipboard.available());
  ASSERT_TRUE(clipboard.write_text("texto ditado").ok());
  ASSERT_TRUE(murmel::history::copy_file_to_clipboard(clipboard, "/tmp/gravações/murmel-1.m4a").ok());
  ASSERT_TRUE(m4a_test::wait_for_clipboard_owner(xvfb_.name(), [](unsigned long owner) { return owner != 0; }));

  EXPECT_EQ(xclip_out(xvfb_.name(), "text/uri-list"), "file:///tmp/grava%C3%A7%C3%B5es/murmel-1.m4a\r\n");
  EXPECT_EQ(xclip_out(xvfb_.name(), "x-special/gnome-copied-files"),
            "copy\nfile:///tmp/grava%C3%A7%C3%B5es/murmel-1.m4a");
  std::string targets = xclip_out(xvfb_.name(), "TARGETS");
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << "the file list replaced the text: " << targets;
}

TEST_F(GtkClipboardTest, TextRoundTripsWithAnotherApplication) {
  GtkSystemClipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("hemograma sem alterações").ok());
  unsigned long ours = 0;
  ASSERT_TRUE(m4a_test::wait_for_clipboard_owner(xvfb_.name(), [&](unsigned long owner) {
    ours = owner;
    return owner != 0;
  }));
  EXPECT_EQ(xclip_out(xvfb_.name(), "UTF8_STRING"), "hemograma sem alterações");

  int code = 0;
  run("printf 'colado por outro' | DISPLAY=" + xvfb_.name() + " timeout 10 xclip -loops 1 -selection clipboard -i >/dev/null 2>&1", &code);
  ASSERT_EQ(code, 0);
  // xclip takes the selection from a background copy after the command returned.
  ASSERT_TRUE(m4a_test::wait_for_clipboard_owner(
      xvfb_.name(), [&](unsigned long owner) { return owner != 0 && owner != ours; }))
      << "xclip never took the clipboard";
  auto text = clipboard.read_text();
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->value_or("<none>"), "colado por outro");
}

}  // namespace
