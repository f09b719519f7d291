// The framework back-end: its validation texts, registration on the
// global-shortcut service (the fake with the service's rules, and once the
// real X11 service under Xvfb), the events it routes, and bindings that
// remove only their own registration.
#include <gtest/gtest.h>

#include "platform/fake/fake_global_shortcut.h"
#include "platform/linux/x11_global_shortcut.h"
#include "shortcut_app.h"
#include "shortcuts/hotkey_shortcuts.h"
#include "shortcuts/shortcut_dispatch.h"
#include "util/log.h"
#include "xvfb_server.h"

namespace murmel::shortcuts {
namespace {

using platform::fake::FakeGlobalShortcut;

using testing::binding;
using testing::service;

// With for_tobrin_keys false, the framework rules reject empty text, any fn alias (fn, Function,
// even after ctrl), and text made only of modifier words. With true, the text is trimmed,
// including Unicode white space such as U+3000, and the rest goes to the hotkey parser, whose
// error is prefixed.
TEST(ShortcutValidation, BothBackEndsRules) {
  struct Case {
    const char* text;
    bool for_tobrin_keys;
    const char* error;  // "" passes
  };
  const char* no_main_key =
      "framework shortcuts must include a main key (letter, number, F-key, etc.) in addition to modifiers";
  const char* no_fn = "The 'fn' key is not supported by framework global shortcuts";
  const Case cases[] = {
      {"", false, "Shortcut cannot be empty"},
      {"   ", false, "Shortcut cannot be empty"},
      {"fn+f5", false, no_fn},
      {"Function+A", false, no_fn},
      {"ctrl+fn", false, no_fn},
      {"ctrl+shift", false, no_main_key},
      {"Win+Option", false, no_main_key},
      {"command", false, no_main_key},
      {"meta+super+windows+cmd+alt+control", false, no_main_key},
      {"alt+f4", false, ""},
      {"escape", false, ""},
      {"ctrl+", false, ""},  // the empty part counts as a key here; the parser refuses it
      {"   ", true, "Shortcut cannot be empty"},
      {"\u3000\t", true, "Shortcut cannot be empty"},  // Unicode white space
      {" ctrl+space ", true, ""},
      {"ctrl+a+b", true, "Invalid shortcut for TobrinKeys: Invalid hotkey format: Multiple keys specified: already have a key, found 'b'"},
      {"ctrl+nokey", true, "Invalid shortcut for TobrinKeys: Unknown key: nokey"},
  };
  for (const auto& c : cases) {
    auto done = validate_shortcut(c.text, c.for_tobrin_keys);
    // A passing case maps to "" so that one comparison covers both outcomes. The streamed text and
    // flag name the failing case.
    EXPECT_EQ(done.ok() ? "" : done.error(), std::string(c.error)) << '"' << c.text << '"' << c.for_tobrin_keys;
  }
}

// Only the fake service is managed and no keyboard-hook state is set up, so these tests call the
// framework functions directly.
class HotkeyBackendTest : public ::testing::Test {
 protected:
  HotkeyBackendTest() : service_(std::make_shared<FakeGlobalShortcut>()) {
    shell_.app.manage<platform::GlobalShortcut>(service_);
  }

  testing::ShortcutApp shell_;
  std::shared_ptr<FakeGlobalShortcut> service_;
};

TEST_F(HotkeyBackendTest, PressAndReleaseReachTheRoutingWithTheServiceText) {
  ASSERT_TRUE(register_hotkey_shortcut(shell_.app, binding("test", "ctrl+space")).ok());
  service_->press(service("ctrl+space"));
  service_->press(service("ctrl+space"));  // held: no second press
  service_->release(service("ctrl+space"));
  service_->flush();
  // The action receives the service's text, "control+Space", not the binding's "ctrl+space". After
  // flush, the press and release have been delivered, so calls() is read only then.
  EXPECT_EQ(shell_.test_->calls(), (std::vector<std::string>{"start test control+Space", "stop test control+Space"}));
}

// Each failure path has its own error and its own log line: duplicate, parse, validation, and a
// combination held elsewhere. None of them may disturb the transcribe registration made first.
TEST_F(HotkeyBackendTest, RegistrationFailuresCarryTheirTexts) {
  ASSERT_TRUE(register_hotkey_shortcut(shell_.app, binding("transcribe", "ctrl+space")).ok());
  // From here on, the fake answers alt+f4 as taken by another application.
  service_->hold_elsewhere(service("alt+f4"));
  struct Case {
    const char* text;
    const char* error;
    const char* log;
  };
  const Case cases[] = {
      {"ctrl+space", "Shortcut 'ctrl+space' is already in use",
       "register_hotkey_shortcut duplicate error: Shortcut 'ctrl+space' is already in use"},
      {"ctrl+", "Failed to parse shortcut 'ctrl+': Couldn't recognize \"\" as a key",
       "register_hotkey_shortcut parse error: Failed to parse shortcut 'ctrl+': Couldn't recognize \"\" as a key"},
      {"ctrl+shift", "framework shortcuts must include a main key (letter, number, F-key, etc.) in addition to modifiers",
       "register_hotkey_shortcut validation error for binding 'ctrl+shift': framework shortcuts must include"},
      {"alt+f4", "Couldn't register shortcut 'alt+f4': alt+F4 is held by another application (BadAccess)",
       "register_hotkey_shortcut registration error: Couldn't register shortcut 'alt+f4'"},
  };
  for (const auto& c : cases) {
    // A fresh Capture for each case, so each log line is checked only against its own call.
    log::Capture log;
    auto done = register_hotkey_shortcut(shell_.app, binding("test", c.text));
    ASSERT_FALSE(done.ok()) << c.text;
    EXPECT_EQ(done.error(), c.error);
    EXPECT_TRUE(log.contains(c.log)) << c.text;
  }
  // The first registration still works.
  shell_.start_coordinator();
  service_->press(service("ctrl+space"));
  // After the failures, a single press on transcribe's combination gives exactly one start call.
  EXPECT_EQ(shell_.transcribe_->wait_for(1), (std::vector<std::string>{"start transcribe control+Space"}));
}

// Only the transcribe binding is registered at init, and from its stored value alt+z. Neither the
// default ctrl+space nor cancel's escape is registered.
TEST_F(HotkeyBackendTest, InitRegistersTheStoredTranscribeBindingOnly) {
  shell_.set([](settings::AppSettings& s) { s.bindings["transcribe"].current_binding = "alt+z"; });
  init_hotkey_shortcuts(shell_.app);
  EXPECT_TRUE(service_->is_registered(service("alt+z")));
  EXPECT_FALSE(service_->is_registered(service("ctrl+space")));
  EXPECT_FALSE(service_->is_registered(service("escape")));
  // The count rules out any other registration made at init.
  EXPECT_EQ(service_->registered_count(), 1u);
}

// Removing something never registered fails with the service's text and logs at error level. Text
// that does not parse fails earlier, with a message of its own.
TEST_F(HotkeyBackendTest, UnregisteringWhatNobodyRegisteredFails) {
  log::Capture log;
  auto done = unregister_hotkey_shortcut(shell_.app, binding("test", "ctrl+space"));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Failed to unregister shortcut 'ctrl+space': control+Space is not registered");
  EXPECT_TRUE(log.contains(spdlog::level::err, "unregister_hotkey_shortcut error: Failed to unregister shortcut"));
  auto unparsed = unregister_hotkey_shortcut(shell_.app, binding("test", "ctrl+"));
  ASSERT_FALSE(unparsed.ok());
  EXPECT_EQ(unparsed.error(), "Failed to parse shortcut 'ctrl+' for unregistration: Couldn't recognize \"\" as a key");
}

TEST_F(HotkeyBackendTest, CancelOnTranscribesKeysLeavesTranscribeWorking) {
  shell_.start_coordinator();
  shell_.set([](settings::AppSettings& s) { s.bindings["cancel"].current_binding = "ctrl+space"; });
  init_hotkey_shortcuts(shell_.app);
  // A dictation starts: the cancel binding cannot be had, and at the stop
  // its removal must not take transcribe's keys with it.
  register_cancel_shortcut_hotkey(shell_.app);
  log::Capture log;
  unregister_cancel_shortcut_hotkey(shell_.app);
  // The refusal names the owning binding, so removal checks which binding registered the
  // combination, not just the combination itself.
  EXPECT_TRUE(log.contains(spdlog::level::err,
                           "unregister_hotkey_shortcut error: Failed to unregister shortcut 'ctrl+space': "
                           "control+Space is registered by binding 'transcribe'"));
  // transcribe's registration remains and still routes a press and release.
  EXPECT_TRUE(service_->is_registered(service("ctrl+space")));
  service_->press(service("ctrl+space"));
  service_->release(service("ctrl+space"));
  EXPECT_EQ(shell_.transcribe_->wait_for(2),
            (std::vector<std::string>{"start transcribe control+Space", "stop transcribe control+Space"}));
}

// escape is registered only between the two calls, and not before them.
TEST_F(HotkeyBackendTest, CancelBindingIsLiveOnlyBetweenItsTwoTasks) {
  register_cancel_shortcut_hotkey(shell_.app);
  EXPECT_TRUE(service_->is_registered(service("escape")));
  unregister_cancel_shortcut_hotkey(shell_.app);
  EXPECT_FALSE(service_->is_registered(service("escape")));
}

// Runs on a real X server under Xvfb, and skips when one cannot be started. Two X11 service
// instances on one display act as two applications: the first grabs ctrl+space, so the second is
// refused with BadAccess.
TEST(HotkeyBackendX11, AGrabAnotherClientHoldsGivesTheRegistrationText) {
  tobrin_keys::testing_x11::XvfbServer xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.error();
  // Every environment lookup answers nullptr, so the services see no variables at all.
  auto no_env = [](const char*) -> const char* { return nullptr; };
  auto other_client = platform::make_x11_global_shortcut({xvfb.display(), no_env});
  ASSERT_TRUE(other_client->register_shortcut(service("ctrl+space"), {}).ok());

  testing::ShortcutApp shell;
  shell.app.manage(platform::make_x11_global_shortcut({xvfb.display(), no_env}));
  auto done = register_hotkey_shortcut(shell.app, binding("transcribe", "ctrl+space"));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Couldn't register shortcut 'ctrl+space': control+Space is held by another application (BadAccess)");

  // A free combination registers, and xdotool's key reaches the routing.
  ASSERT_TRUE(register_hotkey_shortcut(shell.app, binding("test", "ctrl+alt+t")).ok());
  // xdotool's key both presses and releases, which gives two calls. The X11 service names T as
  // KeyT in its text.
  ASSERT_EQ(tobrin_keys::testing_x11::run_xdotool(xvfb.display(), {"key", "ctrl+alt+t"}), 0);
  EXPECT_EQ(shell.test_->wait_for(2),
            (std::vector<std::string>{"start test control+alt+KeyT", "stop test control+alt+KeyT"}));
}

}  // namespace
}  // namespace murmel::shortcuts
