// The low-level listener: translation of hook records, held modifiers,
// swallowing through the simulated hook chain, install failures.
#include <gtest/gtest.h>

#include <atomic>

#include "keyboard_listener_fixture.h"
#include "keyhook/fake/scripted_input_source.h"
#include "keyhook/hook_context.h"
#include "keyhook/virtual_keys.h"
#include "keyhook_test_support.h"

namespace tobrin_keys {
namespace {

using M = Modifiers;
using fake::ScriptedInputSource;
using fake::SimulatedHookChain;

// Runs the hook procedures directly (no thread) for the table tests.
struct DirectHooks {
  // The receiving end is kept so that key() can poll for the single event each hook call may send.
  DirectHooks() {
    auto [tx, rx] = make_channel<RawKeyEvent>();
    receiver = std::move(rx);
    context = std::make_unique<HookContext>(std::move(tx), nullptr);
  }
  // Builds a hook record and adds kKeyFlagUp on releases. Every call must pass the input on.
  // Returns the event that call sent, or nullopt when it sent none.
  std::optional<RawKeyEvent> key(std::uint32_t vk, bool down, std::uint32_t flags = 0) {
    KeyboardRecord record;
    record.vk_code = vk;
    record.flags = flags | (down ? 0 : kKeyFlagUp);
    EXPECT_EQ(context->keyboard_hook_proc(down ? KeyMessage::KeyDown : KeyMessage::KeyUp, record), HookVerdict::PassOn);
    return receiver.try_recv();
  }
  Receiver<RawKeyEvent> receiver;
  std::unique_ptr<HookContext> context;
};

TEST(ListenerTranslation, MainKeysOfTheVirtualKeyTable) {
  struct Row {
    std::uint32_t vk;
    std::uint32_t flags;
    Key key;
  };
  // Keys whose translation depends on the extended flag are listed with it: Return with the flag
  // gives KeypadEnter, and without it the main Return. Oem3 and Oem8 both give Grave.
  std::vector<Row> rows = {
      {vk::Back, 0, Key::Delete},          {vk::Tab, 0, Key::Tab},
      {vk::Return, 0, Key::Return},        {vk::Return, kKeyFlagExtended, Key::KeypadEnter},
      {vk::Capital, 0, Key::CapsLock},     {vk::Escape, 0, Key::Escape},
      {vk::Space, 0, Key::Space},          {vk::Prior, kKeyFlagExtended, Key::PageUp},
      {vk::Next, 0, Key::PageDown},        {vk::End, 0, Key::End},
      {vk::Home, kKeyFlagExtended, Key::Home},
      {vk::Left, 0, Key::LeftArrow},       {vk::Up, 0, Key::UpArrow},
      {vk::Right, 0, Key::RightArrow},     {vk::Down, 0, Key::DownArrow},
      {vk::Insert, 0, Key::Insert},        {vk::Delete, kKeyFlagExtended, Key::ForwardDelete},
      {vk::Multiply, 0, Key::KeypadMultiply}, {vk::Add, 0, Key::KeypadPlus},
      {vk::Subtract, 0, Key::KeypadMinus}, {vk::Decimal, 0, Key::KeypadDecimal},
      {vk::Divide, kKeyFlagExtended, Key::KeypadDivide},
      {vk::NumLock, 0, Key::NumLock},      {vk::Scroll, 0, Key::ScrollLock},
      {vk::Oem1, 0, Key::Semicolon},       {vk::OemPlus, 0, Key::Equal},
      {vk::OemComma, 0, Key::Comma},       {vk::OemMinus, 0, Key::Minus},
      {vk::OemPeriod, 0, Key::Period},     {vk::Oem2, 0, Key::Slash},
      {vk::Oem3, 0, Key::Grave},           {vk::Oem8, 0, Key::Grave},
      {vk::Oem4, 0, Key::LeftBracket},     {vk::Oem5, 0, Key::Backslash},
      {vk::Oem6, 0, Key::RightBracket},    {vk::Oem7, 0, Key::Quote},
      {vk::Oem102, 0, Key::Section},
      {0x10000u | vk::letter('Q'), 0, Key::Q},  // only the low 16 bits count
  };
  // Digit and numpad codes map onto consecutive keys from Num0 and Keypad0. For example, numpad(4)
  // must give the key four places after Keypad0.
  for (int d = 0; d <= 9; ++d) {
    rows.push_back({vk::digit(d), 0, key_from_index(key_index(Key::Num0) + d)});
    rows.push_back({vk::numpad(d), 0, key_from_index(key_index(Key::Keypad0) + d)});
  }
  for (int i = 0; i < 26; ++i) rows.push_back({vk::letter(static_cast<char>('A' + i)), 0, key_from_index(i)});
  // function(f) must give F1 + f − 1, so function(20) is F20. Higher function codes appear in the
  // next test as unrecognised.
  for (int f = 1; f <= 20; ++f) rows.push_back({vk::function(f), 0, key_from_index(key_index(Key::F1) + f - 1)});

  DirectHooks hooks;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << row.vk);
    // Each press and release carries no modifiers, because nothing in this table is a held
    // modifier.
    EXPECT_EQ(hooks.key(row.vk, true, row.flags), press({}, row.key));
    EXPECT_EQ(hooks.key(row.vk, false, row.flags), release({}, row.key));
  }
}

TEST(ListenerTranslation, ModifierKeysAndUnrecognisedCodes) {
  struct Row {
    std::uint16_t vk;
    M bit;
  };
  // The generic Shift, Control and Menu codes count as the left side.
  const Row modifiers[] = {
      {vk::Shift, M::SHIFT_LEFT}, {vk::LShift, M::SHIFT_LEFT}, {vk::RShift, M::SHIFT_RIGHT},
      {vk::Control, M::CTRL_LEFT}, {vk::LControl, M::CTRL_LEFT}, {vk::RControl, M::CTRL_RIGHT},
      {vk::Menu, M::OPT_LEFT}, {vk::LMenu, M::OPT_LEFT}, {vk::RMenu, M::OPT_RIGHT},
      {vk::LWin, M::CMD_LEFT}, {vk::RWin, M::CMD_RIGHT},
  };
  DirectHooks hooks;
  for (const auto& row : modifiers) {
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << row.vk);
    // A modifier press reports the held set with no key. A second press while the key is held adds
    // nothing and sends nothing.
    EXPECT_EQ(hooks.key(row.vk, true), press(row.bit));
    EXPECT_EQ(hooks.key(row.vk, true), std::nullopt);  // auto-repeat of a modifier
    // The release reports the held set after the key went up, which is empty here.
    EXPECT_EQ(hooks.key(row.vk, false), release({}));
    EXPECT_EQ(hooks.key(row.vk, false), std::nullopt);  // nothing was held
  }
  // F21 to F24, Pause, Print Screen, Application key, Clear, number pad
  // separator, media keys and codes without a mapping report nothing.
  for (std::uint16_t code : {vk::function(21), vk::function(22), vk::function(24), vk::Pause, vk::Snapshot,
                             vk::Apps, vk::Clear, vk::Separator, vk::VolumeMute, vk::MediaPlayPause,
                             vk::NoMapping, std::uint16_t{0}}) {
    // Both the press and the release send no event.
    EXPECT_EQ(hooks.key(code, true), std::nullopt) << std::hex << code;
    EXPECT_EQ(hooks.key(code, false), std::nullopt) << std::hex << code;
  }
}

TEST(ListenerTranslation, HeldModifiersAccumulatePerPhysicalKey) {
  // Held sides add up: after both Ctrl keys go down the set equals generic CTRL, and adding right
  // Alt extends it further.
  DirectHooks hooks;
  EXPECT_EQ(hooks.key(vk::LControl, true), press(M::CTRL_LEFT));
  EXPECT_EQ(hooks.key(vk::RControl, true, kKeyFlagExtended), press(M::CTRL));
  EXPECT_EQ(hooks.key(vk::RMenu, true, kKeyFlagExtended), press(M::CTRL | M::OPT_RIGHT));
  EXPECT_EQ(hooks.key(vk::letter('A'), true), press(M::CTRL | M::OPT_RIGHT, Key::A));
  // A release carries the set after the key is removed, so left Ctrl's own release already lacks
  // CTRL_LEFT.
  EXPECT_EQ(hooks.key(vk::LControl, false), release(M::CTRL_RIGHT | M::OPT_RIGHT));
  EXPECT_EQ(hooks.key(vk::letter('A'), false), release(M::CTRL_RIGHT | M::OPT_RIGHT, Key::A));
}

TEST(KeyboardListener, CtrlSpaceIsReportedAndOnlyTheSpaceIsSwallowed) {
  ListenerFixture f({"ctrl+space"});
  f.source->key_down(0, vk::LControl).key_down(10, vk::Space).key_up(20, vk::Space).key_up(30, vk::LControl);
  f.source->run_all();
  // Swallowed inputs are still reported: the listener sees all four events even though the
  // application never gets the Space.
  EXPECT_EQ(drain(*f.listener), (std::vector<RawKeyEvent>{press(M::CTRL_LEFT), press(M::CTRL_LEFT, Key::Space),
                                                          release(M::CTRL_LEFT, Key::Space), release({})}));
  // Only the Ctrl entries reach the application, so both the Space press and its release were
  // swallowed.
  EXPECT_EQ(f.source->chain().application_log(), (std::vector<std::string>{"down 0xA2", "up 0xA2"}));
}

TEST(KeyboardListener, WhatReachesTheApplication) {
  struct Row {
    const char* name;
    std::vector<const char*> blocked;
    std::function<void(ScriptedInputSource&)> script;
    std::vector<std::string> app;
  };
  // Each row gives the blocked hotkeys, a script, and the exact ordered log of inputs that reached
  // the application.
  const std::vector<Row> rows = {
      {"modifier-only hotkey: the completing press is swallowed, the release passes",
       {"ctrl+shift"},
       [](auto& s) { s.key_down(0, vk::LControl).key_down(1, vk::LShift).key_up(2, vk::LShift).key_up(3, vk::LControl); },
       {"down 0xA2", "up 0xA0", "up 0xA2"}},
      {"an extra modifier held: Space passes",
       {"ctrl+space"},
       [](auto& s) {
         // Shift is held as well, so the held set is Ctrl+Shift, which no longer matches
         // ctrl+space.
         s.key_down(0, vk::LControl).key_down(1, vk::LShift).key_down(2, vk::Space).key_up(3, vk::Space);
       },
       {"down 0xA2", "down 0xA0", "down 0x20", "up 0x20"}},
      {"a side-bound hotkey ignores the other side",
       {"ctrl_left+space"},
       [](auto& s) { s.key_down(0, vk::RControl).key_down(1, vk::Space).key_up(2, vk::Space); },
       {"down 0xA3", "down 0x20", "up 0x20"}},
      {"the release after the modifier went up is not swallowed",
       {"ctrl+space"},
       [](auto& s) {
         // Once Ctrl is up the held set no longer matches, so the Space release passes even though
         // its press was swallowed.
         s.key_down(0, vk::LControl).key_down(1, vk::Space).key_up(2, vk::LControl).key_up(3, vk::Space);
       },
       {"down 0xA2", "up 0xA2", "up 0x20"}},
      {"auto-repeat of a blocked key is swallowed each time",
       {"ctrl+space"},
       [](auto& s) { s.key_down(0, vk::LControl).hold(10, 600, vk::Space).key_up(700, vk::LControl); },
       {"down 0xA2", "up 0xA2"}},
      {"Alt makes system keys; they are presses all the same",
       {"alt+a"},
       [](auto& s) { s.key_down(0, vk::LMenu).key_down(1, vk::letter('A')).key_up(2, vk::letter('A')).key_up(3, vk::LMenu); },
       {"sysdown 0xA4", "sysup 0xA4"}},
      {"the number pad's Enter is not the main Enter",
       {"keypadenter"},
       [](auto& s) {
         // The true third argument sends the extended Return, which translates to KeypadEnter.
         // Only that pair is swallowed; the plain Return pair passes.
         s.key_down(0, vk::Return).key_up(1, vk::Return).key_down(2, vk::Return, true).key_up(3, vk::Return, true);
       },
       {"down 0xD", "up 0xD"}},
      {"unrecognised keys pass",
       {"f20"},
       [](auto& s) { s.key_down(0, vk::function(22)).key_up(1, vk::function(22)).key_down(2, vk::Pause); },
       {"down 0x85", "up 0x85", "down 0x13"}},
      {"clicks are never swallowed",
       {"ctrl+mouseleft", "mousemiddle"},
       [](auto& s) {
         // Neither the blocked Ctrl+click nor the blocked middle press is held back: every mouse
         // message shows in the log.
         s.key_down(0, vk::LControl).mouse(1, MouseMessage::LeftDown).mouse(2, MouseMessage::LeftUp);
         s.mouse(3, MouseMessage::MiddleDown);
       },
       {"down 0xA2", "mouse 0x201", "mouse 0x202", "mouse 0x207"}},
  };
  // A fresh fixture per row, so no held state or blocking set carries over from an earlier row.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ListenerFixture f(row.blocked);
    row.script(*f.source);
    f.source->run_all();
    EXPECT_EQ(f.source->chain().application_log(), row.app);
  }
}

TEST(KeyboardListener, KeyRepeatsAndMouseButtons) {
  ListenerFixture f({});
  auto& s = *f.source;
  s.hold(0, 600, vk::LShift);                              // repeats of a modifier: one event
  s.key_down(700, vk::LControl).hold(710, 1300, vk::Space);  // repeats of a main key: one event each
  s.mouse(1400, MouseMessage::LeftDown).mouse(1401, MouseMessage::LeftUp);
  s.mouse(1402, MouseMessage::RightDown).mouse(1403, MouseMessage::RightUp);
  s.key_up(1500, vk::LControl);
  s.mouse(1600, MouseMessage::LeftDown).mouse(1601, MouseMessage::LeftUp);  // nothing held: no event
  // A right press with nothing held is not reported either. The middle and X buttons below are
  // reported whether or not modifiers are held.
  s.mouse(1602, MouseMessage::RightDown);
  s.mouse(1603, MouseMessage::MiddleDown).mouse(1604, MouseMessage::MiddleUp);
  // The extra argument picks the button, not any press/release pairing, so the press reports
  // MouseX1 and the release MouseX2.
  s.mouse(1605, MouseMessage::XDown, kXButton1).mouse(1606, MouseMessage::XUp, kXButton2);
  // The value 3 matches neither X-button constant and gives no event.
  s.mouse(1607, MouseMessage::XDown, 3);
  // Wheel, move and double-click messages give no event.
  s.mouse(1608, MouseMessage::Wheel).mouse(1609, MouseMessage::Move).mouse(1610, MouseMessage::LeftDoubleClick);
  s.run_all();

  // Shift's repeats give only one press, then its release reports the now empty set.
  std::vector<RawKeyEvent> expected = {press(M::SHIFT_LEFT), release({}), press(M::CTRL_LEFT)};
  // The first key-down and the repeats at 1210, 1243 and 1276 ms.
  const std::size_t space_downs = 4;
  for (std::size_t i = 0; i < space_downs; ++i) expected.push_back(press(M::CTRL_LEFT, Key::Space));
  std::vector<RawKeyEvent> rest = {
      release(M::CTRL_LEFT, Key::Space),
      press(M::CTRL_LEFT, Key::MouseLeft), release(M::CTRL_LEFT, Key::MouseLeft),
      press(M::CTRL_LEFT, Key::MouseRight), release(M::CTRL_LEFT, Key::MouseRight),
      release({}),
      press({}, Key::MouseMiddle), release({}, Key::MouseMiddle),
      press({}, Key::MouseX1), release({}, Key::MouseX2),
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(drain(*f.listener), expected);
}

TEST(KeyboardListener, KeysDownBeforeTheStartDoNotCount) {
  auto source = std::make_shared<ScriptedInputSource>();
  source->key_down(0, vk::LControl).key_down(1, vk::RShift);
  source->run_all();  // no listener yet: straight to the application
  auto listener = KeyboardListener::create(source);
  ASSERT_TRUE(listener) << listener.error();
  // Ctrl and Shift went down before the listener existed, so they are not in its held set and
  // their releases send nothing. Space is reported with no modifiers.
  source->key_down(2, vk::Space).key_up(3, vk::LControl).key_up(4, vk::RShift).key_up(5, vk::Space);
  source->run_all();
  EXPECT_EQ(drain(listener.value()), (std::vector<RawKeyEvent>{press({}, Key::Space), release({}, Key::Space)}));
}

TEST(KeyboardListener, WithoutABlockingSetNothingIsSwallowed) {
  auto source = std::make_shared<ScriptedInputSource>();
  auto listener = KeyboardListener::create(source);
  ASSERT_TRUE(listener);
  source->key_down(0, vk::LControl).key_down(1, vk::Space).key_up(2, vk::Space).key_up(3, vk::LControl);
  source->run_all();
  // With no set, every input is reported and every input also reaches the application.
  EXPECT_EQ(drain(listener.value()).size(), 4u);
  EXPECT_EQ(source->chain().application_log().size(), 4u);
}

TEST(KeyboardListener, SyntheticInputIsReportedAndSwallowedLikeTypedInput) {
  ListenerFixture f({"ctrl+v"});
  // A true fourth field makes these synthetic inputs, as in own() and other_program() below. This
  // fixture sets no is_own_input predicate.
  f.source->key(0, {vk::LControl, true, false, true}).key(1, {vk::letter('V'), true, false, true});
  f.source->key(2, {vk::letter('V'), false, false, true}).key(3, {vk::LControl, false, false, true});
  f.source->run_all();
  EXPECT_EQ(drain(*f.listener).size(), 4u);
  // Ctrl+V is swallowed while the Ctrl entries pass, just as for typed input.
  EXPECT_EQ(f.source->chain().application_log(), (std::vector<std::string>{"down 0xA2", "up 0xA2"}));
}

TEST(KeyboardListener, APoisonedBlockingSetBlocksNothing) {
  ListenerFixture f({"ctrl+space"});
  try {
    // The lock guard is destroyed while the exception unwinds, which marks the set poisoned. The
    // catch then discards the exception.
    auto lock = f.blocking->lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(f.blocking->is_poisoned());
  f.source->key_down(0, vk::LControl).key_down(1, vk::Space);
  f.source->run_all();
  // With the set poisoned the listener swallows nothing, so the hotkey's Space reaches the
  // application.
  EXPECT_EQ(f.source->chain().application_log(), (std::vector<std::string>{"down 0xA2", "down 0x20"}));
}

TEST(KeyboardListener, NewestHookIsCalledFirstAndASwallowedInputGoesNoFurther) {
  auto source = std::make_shared<ScriptedInputSource>();
  auto blocking = std::make_shared<BlockingSet>(std::unordered_set<Hotkey>{hk("ctrl+space")});
  auto older_watcher = KeyboardListener::create(source);
  auto blocker = KeyboardListener::create(source, blocking);
  auto newer_watcher = KeyboardListener::create(source);
  ASSERT_TRUE(older_watcher && blocker && newer_watcher);
  // Three listeners on one source put three hooks into the same chain.
  EXPECT_EQ(source->chain().hook_count(), 3u);

  source->key_down(0, vk::LControl).key_down(1, vk::Space);
  source->run_all();
  // The newest watcher is first in the chain and sees both inputs. The blocker also sees both and
  // swallows the Space, so the oldest watcher never gets it.
  auto both = std::vector<RawKeyEvent>{press(M::CTRL_LEFT), press(M::CTRL_LEFT, Key::Space)};
  EXPECT_EQ(drain(newer_watcher.value()), both);
  EXPECT_EQ(drain(blocker.value()), both);
  EXPECT_EQ(drain(older_watcher.value()), std::vector<RawKeyEvent>{press(M::CTRL_LEFT)});
  auto outcomes = source->outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].swallowed);
  // The Ctrl press passed through all three hooks, while the swallowed Space stopped after two.
  EXPECT_EQ(outcomes[0].hooks_called, 3u);
  EXPECT_TRUE(outcomes[1].swallowed);
  EXPECT_EQ(outcomes[1].hooks_called, 2u);
}

TEST(SimulatedHookChain, AHookThatDoesNotAnswerInTimeIsPassedBy) {
  SimulatedHookChain::Options options;
  // The chain waits at most 20 ms for a hook's answer before moving past it.
  options.hook_timeout = std::chrono::milliseconds(20);
  auto chain = std::make_shared<SimulatedHookChain>(options);
  auto blocking = std::make_shared<BlockingSet>(std::unordered_set<Hotkey>{hk("space")});
  auto listener = KeyboardListener::create(chain, blocking);
  ASSERT_TRUE(listener);
  // A hook installed on this thread, which never pumps its messages.
  auto [tx, rx] = make_channel<RawKeyEvent>();
  HookContext stuck(std::move(tx), nullptr);
  // install returns a variant that holds a session when the hook went in.
  auto session = chain->install(stuck);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HookSession>>(session));

  auto outcome = chain->key_down(vk::Space);
  // The stuck (newest) hook is skipped after the time-out; the listener behind it still swallows.
  EXPECT_TRUE(outcome.swallowed);
  // hooks_called counts only the hook that answered.
  EXPECT_EQ(outcome.hooks_called, 1u);
  EXPECT_EQ(drain(listener.value()), std::vector<RawKeyEvent>{press({}, Key::Space)});
  // The stuck hook's channel stays empty because its procedure never ran.
  EXPECT_FALSE(rx.try_recv());
}

TEST(KeyboardListener, DestroyingTheListenerRemovesItsHooksAndClosesNothingElse) {
  auto source = std::make_shared<ScriptedInputSource>();
  {
    auto first = KeyboardListener::create(source);
    auto second = KeyboardListener::create(source);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(source->chain().hook_count(), 2u);
    { auto gone = std::move(first.value()); }
    // Leaving the block destroyed the moved-into listener, which removed only its own hook.
    EXPECT_EQ(source->chain().hook_count(), 1u);
    source->key_down(0, vk::letter('A'));
    source->run_all();
    EXPECT_EQ(drain(second.value()), std::vector<RawKeyEvent>{press({}, Key::A)});
  }
  // The second listener's destruction at the end of the outer block removes the last hook. The
  // moved-from first removes nothing, which is why removals stay at 2.
  EXPECT_EQ(source->chain().hook_count(), 0u);
  EXPECT_EQ(source->chain().removals(), 2u);
}

TEST(KeyboardListenerInstall, FailedHooksAreErrorsForTheCallerAndLinesOnStandardError) {
  struct Row {
    HookKind hook;
    const char* message;
  };
  const Row rows[] = {
      {HookKind::Keyboard, "Failed to install keyboard hook: Access is denied. (0x80070005)"},
      {HookKind::Mouse, "Failed to install mouse hook: Access is denied. (0x80070005)"},
  };
  for (const auto& row : rows) {
    auto chain = std::make_shared<SimulatedHookChain>();
    // Only the next install of this kind fails. For the mouse row, the keyboard hook goes in
    // first.
    chain->fail_next_install(row.hook, "Access is denied. (0x80070005)");
    testing::internal::CaptureStderr();
    auto listener = KeyboardListener::create(chain);
    // The same message is also written to standard error, ending in one newline.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error(), row.message);
    EXPECT_EQ(err, std::string(row.message) + "\n");
    // A failed mouse hook takes the keyboard hook out again.
    EXPECT_EQ(chain->hook_count(), 0u);
    // Every hook that went in came out again.
    EXPECT_EQ(chain->installs(), chain->removals());
  }
}

TEST(KeyboardListenerInstall, NoAnswerInTimeGivesUpAtTheDeadlineAndTheLateHooksGoAgain) {
  auto chain = std::make_shared<SimulatedHookChain>();
  // The next install blocks until release_install is called.
  chain->hang_next_install();
  // The install stays hung until create has answered.
  ListenerOptions options;
  options.install_timeout = std::chrono::milliseconds(20);
  // create_within gives create up to 20 s. An empty result would mean create hung past its own 20
  // ms install deadline.
  auto listener = create_within(chain, options, std::chrono::seconds(20));
  chain->release_install();
  ASSERT_TRUE(listener) << "create waited for the hung install";
  // create did answer, but with an error.
  ASSERT_FALSE(*listener);
  EXPECT_EQ(listener->error(), "Timed out after 20 ms waiting for the keyboard hook to be installed");
  // The abandoned thread takes the hooks it installed late out again and ends.
  EXPECT_TRUE(eventually([&] { return chain->installs() == 1 && chain->removals() == 1; }));
  EXPECT_EQ(chain->hook_count(), 0u);
}

// The program's own synthetic keys carry its marker in the extra info (as a
// simulator sending through the system marks them); another program's
// synthetic keys carry none.
constexpr std::uintptr_t kOwnMarker = 0x4D524D4C;

// The fields are, in order: key code, down, a flag these helpers leave false, the synthetic flag,
// a value left 0, and the extra info that is_own_input checks.
fake::KeyInput own(std::uint16_t code, bool down) { return {code, down, false, true, 0, kOwnMarker}; }
fake::KeyInput other_program(std::uint16_t code, bool down) { return {code, down, false, true, 0, 0}; }
fake::KeyInput typed(std::uint16_t code, bool down) { return {code, down, false, false, 0, 0}; }

TEST(KeyboardListener, OwnSyntheticKeysPassUnreportedWhileOtherSyntheticKeysCount) {
  const std::uint16_t ctrl = vk::LControl, v = vk::letter('V');
  struct Row {
    const char* name;
    std::vector<fake::KeyInput> keys;
    std::vector<RawKeyEvent> events;
    std::vector<std::string> app;
    int asked;  // times the predicate was consulted
  };
  // Own keys pass on, are never reported and never join the held set. Synthetic keys without the
  // marker behave like typed ones. asked counts one call per synthetic input, so a full synthetic
  // Ctrl+V gives 4 and two synthetic inputs give 2.
  const std::vector<Row> rows = {
      {"our own Ctrl+V: not reported, not swallowed",
       {own(ctrl, true), own(v, true), own(v, false), own(ctrl, false)},
       {},
       {"down 0xA2", "down 0x56", "up 0x56", "up 0xA2"},
       4},
      {"another program's Ctrl+V: reported and swallowed like typed keys",
       {other_program(ctrl, true), other_program(v, true), other_program(v, false), other_program(ctrl, false)},
       {press(M::CTRL_LEFT), press(M::CTRL_LEFT, Key::V), release(M::CTRL_LEFT, Key::V), release({})},
       {"down 0xA2", "up 0xA2"},
       4},
      {"typed keys are never offered to the predicate",
       {typed(ctrl, true), typed(v, true), typed(v, false), typed(ctrl, false)},
       {press(M::CTRL_LEFT), press(M::CTRL_LEFT, Key::V), release(M::CTRL_LEFT, Key::V), release({})},
       {"down 0xA2", "up 0xA2"},
       0},
      {"our V while the user holds Ctrl passes; the user's own V is still the hotkey",
       {typed(ctrl, true), own(v, true), own(v, false), typed(v, true), typed(v, false), typed(ctrl, false)},
       {press(M::CTRL_LEFT), press(M::CTRL_LEFT, Key::V), release(M::CTRL_LEFT, Key::V), release({})},
       {"down 0xA2", "down 0x56", "up 0x56", "up 0xA2"},
       2},
      {"our Ctrl does not count as held for the user's V",
       {own(ctrl, true), typed(v, true), typed(v, false), own(ctrl, false)},
       {press({}, Key::V), release({}, Key::V)},
       {"down 0xA2", "down 0x56", "up 0x56", "up 0xA2"},
       2},
      {"our unrecognised keys are offered too",
       {own(vk::function(22), true), own(vk::function(22), false)},
       {},
       {"down 0x85", "up 0x85"},
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto source = std::make_shared<ScriptedInputSource>();
    auto blocking = std::make_shared<BlockingSet>(std::unordered_set<Hotkey>{hk("ctrl+v")});
    std::atomic<int> asked{0};
    ListenerOptions options;
    // The predicate judges ownership only from extra_info and counts each call. It is consulted
    // only for synthetic inputs, as the typed row's count of 0 shows.
    options.is_own_input = [&asked](const KeyboardRecord& record) {
      ++asked;
      return record.extra_info == kOwnMarker;
    };
    auto listener = KeyboardListener::create(source, blocking, options);
    ASSERT_TRUE(listener) << listener.error();
    // Inputs go one time unit apart, in the order given.
    std::uint32_t at = 0;
    for (const auto& key : row.keys) source->key(at++, key);
    source->run_all();
    EXPECT_EQ(drain(listener.value()), row.events);
    EXPECT_EQ(source->chain().application_log(), row.app);
    EXPECT_EQ(asked.load(), row.asked);
  }
}

}  // namespace
}  // namespace tobrin_keys
