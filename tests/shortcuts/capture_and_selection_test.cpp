// Key capture of the keyboard-hook back-end ("tobrin-keys-event" payloads),
// the choice of back-end at every call, the cancel binding on both
// back-ends and "settings-changed".
#include <gtest/gtest.h>

#include "keyhook/fake/simulated_hook_chain.h"
#include "keyhook/hotkey_parser.h"
#include "keyhook/virtual_keys.h"
#include "platform/fake/fake_global_shortcut.h"
#include "shortcut_app.h"
#include "shortcuts/key_capture.h"
#include "shortcuts/shortcut_cancel_binding.h"
#include "shortcuts/shortcut_dispatch.h"
#include "shortcuts/tobrin_keys_state.h"

namespace murmel::shortcuts {
namespace {

using tobrin_keys::Key;
using tobrin_keys::Modifiers;
namespace vk = tobrin_keys::vk;

using testing::binding;
using testing::service;

// The cases show two layers. "modifiers" lists only side-less flags (ctrl, alt, shift, fn), so
// side-specific ones such as OPT_RIGHT show up only in hotkey_string, as alt_right, shift_left,
// super_left. hotkey_string orders alt, shift, super before the key and leaves fn out; for
// example, CMD_LEFT|SHIFT_LEFT with F1 gives "shift_left+super_left+f1".
TEST(KeyEventPayload, NamesTheHeldCombinationInBindingSyntax) {
  struct Case {
    Modifiers held;
    std::optional<Key> key;
    const char* payload;
  };
  const Case cases[] = {
      {Modifiers::CTRL, std::nullopt, R"({"modifiers":["ctrl"],"key":null,"is_key_down":true,"hotkey_string":"ctrl"})"},
      {Modifiers::OPT_RIGHT, Key::A, R"({"modifiers":[],"key":"a","is_key_down":true,"hotkey_string":"alt_right+a"})"},
      {Modifiers::CMD_LEFT | Modifiers::SHIFT_LEFT, Key::F1,
       R"({"modifiers":[],"key":"f1","is_key_down":true,"hotkey_string":"shift_left+super_left+f1"})"},
      {Modifiers::CTRL_RIGHT, Key::MouseLeft,
       R"({"modifiers":[],"key":"mouseleft","is_key_down":true,"hotkey_string":"ctrl_right+mouseleft"})"},
      {Modifiers{}, Key::F5, R"({"modifiers":[],"key":"f5","is_key_down":true,"hotkey_string":"f5"})"},
      {Modifiers::SHIFT | Modifiers::OPT | Modifiers::FN, Key::Minus,
       R"({"modifiers":["alt","shift","fn"],"key":"-","is_key_down":true,"hotkey_string":"alt+shift+-"})"},
  };
  for (const auto& c : cases) {
    // Every case passes is_key_down as true, so each expected payload is a key-down.
    EXPECT_EQ(key_event_payload({c.held, c.key, true}).dump(), c.payload);
    // The text reads back as the held modifiers (without fn) and the key.
    auto parsed = tobrin_keys::parse_hotkey(held_hotkey_string(c.held, c.key));
    // The streamed payload names the failing case, since all cases share one assertion.
    ASSERT_TRUE(parsed) << c.payload;
    // FN is masked out of the expectation because hotkey_string omits fn, so parsing it back can
    // only return the other flags.
    EXPECT_EQ(parsed.value().modifiers, c.held & ~Modifiers::FN);
    EXPECT_EQ(parsed.value().key, c.key);
  }
}

// The fixture puts a simulated hook chain and a fake global-shortcut service into the app state.
// Both back-ends therefore exist, and a test chooses between them only by changing
// keyboard_implementation.
class TobrinKeysAppTest : public ::testing::Test {
 protected:
  TobrinKeysAppTest()
      : chain_(std::make_shared<tobrin_keys::fake::SimulatedHookChain>()),
        service_(std::make_shared<platform::fake::FakeGlobalShortcut>()) {
    shell_.app.manage<tobrin_keys::InputSource>(chain_);
    shell_.app.manage<platform::GlobalShortcut>(service_);
  }
  ~TobrinKeysAppTest() override {
    // Teardown runs only when init stored a TobrinKeysState, so tests that never initialise skip
    // it.
    if (auto state = shell_.app.try_get<TobrinKeysState>()) state->teardown();
  }

  // Returns null if init stored no state. The EXPECT records a failed init without stopping the
  // test, so callers ASSERT on the returned pointer.
  std::shared_ptr<TobrinKeysState> init() {
    EXPECT_TRUE(init_tobrin_keys_shortcuts(shell_.app).ok());
    return shell_.app.try_get<TobrinKeysState>();
  }
  void select(settings::KeyboardImplementation implementation) {
    // The choice goes through the settings store. The tests below then check that each call acts
    // on the back-end selected at that moment.
    shell_.set([&](settings::AppSettings& s) { s.keyboard_implementation = implementation; });
  }

  testing::ShortcutApp shell_;
  std::shared_ptr<tobrin_keys::fake::SimulatedHookChain> chain_;
  std::shared_ptr<platform::fake::FakeGlobalShortcut> service_;
};

TEST_F(TobrinKeysAppTest, CaptureReportsEveryTransitionOfARegisteredCombination) {
  ASSERT_TRUE(init());
  ASSERT_TRUE(start_tobrin_keys_recording(shell_.app, "transcribe").ok());
  // A second start while capture is running is refused with "Already recording".
  auto again = start_tobrin_keys_recording(shell_.app, "transcribe");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Already recording");

  // Ctrl+Space is the back-end's own hotkey: the capture listener, installed
  // later, still sees it.
  chain_->key_down(vk::LControl);
  chain_->key_down(vk::Space);
  chain_->key_up(vk::Space);
  chain_->key_up(vk::LControl);
  // Four events arrive: Ctrl down, Space down, Space up, Ctrl up. Ctrl pressed alone shows as
  // "ctrl_left" with an empty modifiers list, and once everything is released, hotkey_string is
  // empty.
  ASSERT_TRUE(shell_.events_->wait_for(kTobrinKeysEvent, 4));
  std::vector<std::string> seen;
  for (const auto& payload : shell_.events_->payloads(kTobrinKeysEvent)) seen.push_back(payload.dump());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"modifiers":[],"key":null,"is_key_down":true,"hotkey_string":"ctrl_left"})",
                      R"({"modifiers":[],"key":"space","is_key_down":true,"hotkey_string":"ctrl_left+space"})",
                      R"({"modifiers":[],"key":"space","is_key_down":false,"hotkey_string":"ctrl_left+space"})",
                      R"({"modifiers":[],"key":null,"is_key_down":false,"hotkey_string":""})",
                  }));

  ASSERT_TRUE(stop_tobrin_keys_recording(shell_.app).ok());
  EXPECT_TRUE(stop_tobrin_keys_recording(shell_.app).ok());  // stopping when off succeeds
  shell_.events_->clear();
  chain_->key_down(vk::KeyA);
  chain_->key_up(vk::KeyA);
  // No event within 100 ms is taken to mean that the capture listener has been removed.
  EXPECT_FALSE(shell_.events_->wait_for(kTobrinKeysEvent, 1, std::chrono::milliseconds(100)));
  // Capture can start again.
  EXPECT_TRUE(start_tobrin_keys_recording(shell_.app, "cancel").ok());
  EXPECT_TRUE(stop_tobrin_keys_recording(shell_.app).ok());
}

// Each refusal has its own text: before init, while the framework back-end is selected, and when a
// hook install fails.
TEST_F(TobrinKeysAppTest, CaptureNeedsTheRunningKeyboardHookBackEnd) {
  auto missing = start_tobrin_keys_recording(shell_.app, "transcribe");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "TobrinKeysState not initialized");
  ASSERT_TRUE(init());

  select(settings::KeyboardImplementation::Framework);
  // Both calls run before the loop, so stop is refused on the framework back-end even though no
  // capture was started.
  for (auto done : {start_tobrin_keys_recording(shell_.app, "transcribe"), stop_tobrin_keys_recording(shell_.app)}) {
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "tobrin-keys is not the active keyboard implementation");
  }

  select(settings::KeyboardImplementation::TobrinKeys);
  // Only the next mouse-hook install fails. The error wraps the hook's text in two prefixes,
  // listener then mouse hook.
  chain_->fail_next_install(tobrin_keys::HookKind::Mouse, "Access is denied. (os error 5)");
  auto failed = start_tobrin_keys_recording(shell_.app, "transcribe");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to create keyboard listener: Failed to install mouse hook: Access is denied. (os error 5)");
  EXPECT_TRUE(start_tobrin_keys_recording(shell_.app, "transcribe").ok());  // not left half on
  EXPECT_TRUE(stop_tobrin_keys_recording(shell_.app).ok());
}

TEST_F(TobrinKeysAppTest, BeforeInitBothCallsAnswerNotInitialized) {
  // Both calls are refused the same way before init.
  for (auto done : {register_shortcut(shell_.app, binding("test", "f5")),
                    unregister_shortcut(shell_.app, binding("test", "f5"))}) {
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "TobrinKeysState not initialized");
  }
}

TEST_F(TobrinKeysAppTest, TheRemovalGoesToTheBackEndSelectedAtThatMoment) {
  auto state = init();
  ASSERT_TRUE(state);
  // Registered on the keyboard-hook back-end, removed after the switch:
  // the framework back-end gets the removal and knows nothing of it.
  ASSERT_TRUE(register_shortcut(shell_.app, binding("test", "f5")).ok());
  select(settings::KeyboardImplementation::Framework);
  auto removed = unregister_shortcut(shell_.app, binding("test", "f5"));
  ASSERT_FALSE(removed.ok());
  // The framework back-end's error names the combination in the service's form, F5.
  EXPECT_EQ(removed.error(), "Failed to unregister shortcut 'f5': F5 is not registered");
  EXPECT_FALSE(send_register_command(*state, binding("other", "f5")).ok());  // still held there

  // And the other way round.
  ASSERT_TRUE(register_shortcut(shell_.app, binding("test", "f6")).ok());
  EXPECT_TRUE(service_->is_registered(service("f6")));
  select(settings::KeyboardImplementation::TobrinKeys);
  EXPECT_TRUE(unregister_shortcut(shell_.app, binding("test", "f6")).ok());  // unknown there: success
  // The framework registration survives, because the removal went to the keyboard-hook back-end.
  EXPECT_TRUE(service_->is_registered(service("f6")));
}

// register_cancel_shortcut and unregister_cancel_shortcut act on whichever back-end is selected at
// the call. On the hook back-end, a second claim on escape is refused while cancel holds it.
TEST_F(TobrinKeysAppTest, CancelBindingFollowsTheSelectedBackEnd) {
  auto state = init();
  ASSERT_TRUE(state);
  ShortcutCancelBinding cancel(shell_.app);

  cancel.register_cancel_shortcut();
  auto held = send_register_command(*state, binding("other", "escape"));
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "Failed to register hotkey: Hotkey already registered: Escape (id: HotkeyId(1))");
  cancel.unregister_cancel_shortcut();
  EXPECT_TRUE(send_register_command(*state, binding("other", "escape")).ok());
  // The probe registration is removed before switching, so the hook back-end keeps nothing from
  // this test.
  ASSERT_TRUE(send_unregister_command(*state, "other").ok());

  select(settings::KeyboardImplementation::Framework);
  cancel.register_cancel_shortcut();
  EXPECT_TRUE(service_->is_registered(service("escape")));
  cancel.unregister_cancel_shortcut();
  EXPECT_FALSE(service_->is_registered(service("escape")));
}

TEST_F(TobrinKeysAppTest, SettingsChangedReachesTheWindows) {
  // ordered_json keeps insertion order, which is why the dump reads setting before value.
  nlohmann::ordered_json payload = {{"setting", "debug_mode"}, {"value", true}};
  ASSERT_TRUE(emit_settings_changed(shell_.app, payload).ok());
  auto sent = shell_.events_->wait_for(kSettingsChangedEvent);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->dump(), R"({"setting":"debug_mode","value":true})");

  // Text that is not UTF-8 cannot be written as JSON: nothing is sent.
  shell_.events_->clear();
  // A lone 0xff byte is not valid UTF-8, so dumping the payload fails. The call reports an error
  // and no event reaches the windows.
  EXPECT_FALSE(emit_settings_changed(shell_.app, {{"setting", "start_hidden"}, {"value", "\xff"}}).ok());
  EXPECT_EQ(shell_.events_->count(kSettingsChangedEvent), 0u);
}

}  // namespace
}  // namespace murmel::shortcuts
