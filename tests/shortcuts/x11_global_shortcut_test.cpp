// The X11 global-shortcut service under a private Xvfb, driven with XTest
// (xdotool): presses and releases reach the handler once each, also for a
// held key and with Caps Lock on, and a grab another client holds is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/x11_global_shortcut.h"
#include "xvfb_server.h"

namespace murmel::platform {
namespace {

using tobrin_keys::testing_x11::run_xdotool;
using tobrin_keys::testing_x11::XvfbServer;

// Collects every handler call as "<shortcut text> down" or "<shortcut text> up" under a mutex.
// Waiters are woken on each new event.
class Events {
 public:
  GlobalShortcut::Handler handler() {
    return [this](const ServiceShortcut& shortcut, ShortcutState state) {
      std::lock_guard lock(mutex_);
      seen_.push_back(service_shortcut_text(shortcut) + (state == ShortcutState::Pressed ? " down" : " up"));
      changed_.notify_all();
    };
  }
  // Waits (bounded) until `count` events arrived, then returns them all.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns after 10 s even if fewer events came, so a shortfall shows up as a mismatch in the
    // comparison. wait_for(0) returns the current list at once.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

// Parses a shortcut text and records a test failure if the text is rejected.
ServiceShortcut parsed(const char* text) {
  auto shortcut = parse_service_shortcut(text);
  EXPECT_TRUE(shortcut.ok()) << text;
  return shortcut.value();
}

class X11GlobalShortcutTest : public ::testing::Test {
 protected:
  // Each test gets its own Xvfb; the test is skipped when the server cannot run. The environment
  // lookup returns null for every name, so no Wayland variable is seen.
  void SetUp() override {
    if (!xvfb_.ok()) GTEST_SKIP() << xvfb_.error();
    service_ = make_x11_global_shortcut({xvfb_.display(), [](const char*) -> const char* { return nullptr; }});
    ASSERT_TRUE(service_->availability().available) << service_->availability().reason;
  }

  int xdotool(std::vector<std::string> args) { return run_xdotool(xvfb_.display(), std::move(args)); }

  XvfbServer xvfb_;
  std::shared_ptr<GlobalShortcut> service_;
};

TEST_F(X11GlobalShortcutTest, TapAndHoldGiveOnePressAndOneRelease) {
  Events events;
  ASSERT_TRUE(service_->register_shortcut(parsed("ctrl+space"), events.handler()).ok());
  // The shortcut is reported in its own spelling ("control+Space"), and a differently written text
  // for the same combination matches the registration.
  EXPECT_TRUE(service_->is_registered(parsed("control+Space")));

  ASSERT_EQ(xdotool({"key", "ctrl+space"}), 0);
  EXPECT_EQ(events.wait_for(2), (std::vector<std::string>{"control+Space down", "control+Space up"}));

  // Held for a second: the server auto-repeats the key; still one press.
  ASSERT_EQ(xdotool({"keydown", "ctrl+space", "sleep", "1", "keyup", "ctrl+space"}), 0);
  // The first wait collects four events. After a 200 ms pause a second read catches any
  // auto-repeat events that came late, and exactly four are expected.
  auto seen = events.wait_for(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a stray repeat to show
  seen = events.wait_for(4);
  EXPECT_EQ(seen, (std::vector<std::string>{"control+Space down", "control+Space up", "control+Space down",
                                             "control+Space up"}));
}

TEST_F(X11GlobalShortcutTest, MatchesWithCapsLockOnAndIgnoresOtherModifiers) {
  Events events;
  ASSERT_TRUE(service_->register_shortcut(parsed("ctrl+space"), events.handler()).ok());
  // Turns Caps Lock on; the last line turns it off again. The shortcut must still match while the
  // lock is on.
  ASSERT_EQ(xdotool({"key", "Caps_Lock"}), 0);
  // The extra Shift makes a different combination, so this must not reach the handler.
  ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);  // another combination: not ours
  ASSERT_EQ(xdotool({"key", "ctrl+space"}), 0);
  EXPECT_EQ(events.wait_for(2), (std::vector<std::string>{"control+Space down", "control+Space up"}));
  ASSERT_EQ(xdotool({"key", "Caps_Lock"}), 0);
}

TEST_F(X11GlobalShortcutTest, RefusesAGrabAnotherClientHolds) {
  // A second service instance is a separate X client on the same display, so its grab blocks this
  // one.
  auto other = make_x11_global_shortcut({xvfb_.display(), [](const char*) -> const char* { return nullptr; }});
  Events events;
  ASSERT_TRUE(other->register_shortcut(parsed("alt+f4"), events.handler()).ok());
  auto refused = service_->register_shortcut(parsed("alt+f4"), events.handler());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "alt+F4 is held by another application (BadAccess)");
  EXPECT_FALSE(service_->is_registered(parsed("alt+f4")));

  // Released by the other client, the combination can be taken.
  ASSERT_TRUE(other->unregister(parsed("alt+f4")).ok());
  EXPECT_TRUE(service_->register_shortcut(parsed("alt+f4"), events.handler()).ok());
}

TEST_F(X11GlobalShortcutTest, UnregisterReleasesAndRefusesWhatItDoesNotHold) {
  Events events;
  ASSERT_TRUE(service_->register_shortcut(parsed("ctrl+space"), events.handler()).ok());
  // Registering the same combination twice on one service is refused with its own message.
  auto twice = service_->register_shortcut(parsed("ctrl+space"), events.handler());
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "control+Space is already registered");

  ASSERT_TRUE(service_->unregister(parsed("ctrl+space")).ok());
  auto again = service_->unregister(parsed("ctrl+space"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "control+Space is not registered");

  // Nothing reaches the handler any more; a later registration still works.
  Events later;
  // This press comes after the unregister, so it must not reach `events`.
  ASSERT_EQ(xdotool({"key", "ctrl+space"}), 0);
  ASSERT_TRUE(service_->register_shortcut(parsed("shift+a"), later.handler()).ok());
  ASSERT_EQ(xdotool({"key", "shift+a"}), 0);
  EXPECT_EQ(later.wait_for(2), (std::vector<std::string>{"shift+KeyA down", "shift+KeyA up"}));
  // wait_for(0) returns at once; the list is still empty because nothing was pressed while
  // ctrl+space was held.
  EXPECT_TRUE(events.wait_for(0).empty());
}

// The handler runs on the service thread and registers another shortcut from there.
TEST_F(X11GlobalShortcutTest, HandlerMayRegisterOnTheServiceThread) {
  // A request made from the service's own thread runs inline instead of
  // waiting for itself.
  std::mutex mutex;
  std::condition_variable done;
  std::optional<util::Status> inner;
  ASSERT_TRUE(service_
                  ->register_shortcut(parsed("ctrl+space"),
                                      [&](const ServiceShortcut&, ShortcutState state) {
                                        // Only on the press; doing it on the release as well would
                                        // meet the "already registered" refusal.
                                        if (state != ShortcutState::Pressed) return;
                                        auto status = service_->register_shortcut(parsed("escape"), {});
                                        std::lock_guard lock(mutex);
                                        inner = status;
                                        done.notify_all();
                                      })
                  .ok());
  ASSERT_EQ(xdotool({"key", "ctrl+space"}), 0);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return inner.has_value(); }));
  EXPECT_TRUE(inner->ok());
  EXPECT_TRUE(service_->is_registered(parsed("escape")));
}

TEST(X11GlobalShortcutSession, WaylandAndMissingDisplayAreClearErrors) {
  // The lookup reports WAYLAND_DISPLAY as set, so the service reports itself unavailable and
  // refuses every registration with the same reason.
  auto wayland = make_x11_global_shortcut({":0", [](const char* name) -> const char* {
                                             return std::string_view(name) == "WAYLAND_DISPLAY" ? "wayland-0" : nullptr;
                                           }});
  EXPECT_FALSE(wayland->availability().available);
  EXPECT_EQ(wayland->availability().reason, "global shortcuts are not available on a Wayland session");
  auto refused = wayland->register_shortcut(parsed("ctrl+space"), {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "global shortcuts are not available on a Wayland session");

  // No server listens on display :987, so opening it fails and the reason names the display.
  auto nowhere = make_x11_global_shortcut({":987", [](const char*) -> const char* { return nullptr; }});
  EXPECT_FALSE(nowhere->availability().available);
  EXPECT_EQ(nowhere->availability().reason, "cannot open the X display :987");
}

}  // namespace
}  // namespace murmel::platform
