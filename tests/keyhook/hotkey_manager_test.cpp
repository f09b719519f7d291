// The matcher: registration, presses and releases of registered hotkeys from
// scripted key sequences, and the blocking set it keeps for the listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "keyhook/fake/scripted_input_source.h"
#include "keyhook/hotkey_manager.h"
#include "keyhook/virtual_keys.h"
#include "keyhook_test_support.h"

namespace tobrin_keys {
namespace {

using M = Modifiers;
using fake::ScriptedInputSource;
using Seen = std::vector<std::pair<std::string, KeyState>>;

// Short names for the two states so the expected sequences stay readable.
constexpr auto P = KeyState::Pressed;
constexpr auto R = KeyState::Released;

// Owns the scripted input source and the manager built on it. names maps each id's value to its
// registration text, so played events can be compared as text.
struct MatcherFixture {
  // The manager sits in an optional and is emplaced only after create succeeded. A failure throws,
  // so the test stops at setup.
  explicit MatcherFixture(ManagerOptions options = {}) : source(std::make_shared<ScriptedInputSource>()) {
    auto created = HotkeyManager::create(source, std::move(options));
    if (!created) throw std::runtime_error(created.error());
    manager.emplace(std::move(created).value());
  }

  // Registers the parsed text and remembers its name for play(). A rejected registration throws
  // with the displayed error.
  HotkeyId add(const char* text) {
    auto id = manager->register_hotkey(hk(text));
    if (!id) throw std::runtime_error(hotkey_error_display(id.error()));
    names[id.value().value] = text;
    return id.value();
  }

  // Plays the script and returns the events it caused. The matcher runs on
  // its own thread, so a sentinel hotkey (F20 with the modifiers still held
  // at the end) is pressed and released last: once its release has come
  // back, every earlier raw event has been matched.
  Seen play(M held_at_end = {}) {
    // The sentinel carries the modifiers still held at the end. Any extra held modifier would stop
    // F20 from matching, so the sentinel would never come back. play() registers it on every call,
    // and it is unregistered before returning so it can be registered again.
    auto sentinel = manager->register_hotkey(Hotkey{held_at_end, Key::F20});
    if (!sentinel) throw std::runtime_error(hotkey_error_display(sentinel.error()));
    // The sentinel's keys are scheduled 100000 ticks past the source's current time, so they come
    // after every scripted key.
    std::uint32_t end = source->now() + 100000;
    source->key_down(end, vk::function(20)).key_up(end + 1, vk::function(20));
    source->run_all();
    Seen seen;
    // A bound on the wait, so a lost sentinel fails the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto event = manager->try_recv();
      if (!event) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "the sentinel never came back";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // The sentinel's press is skipped, and its release ends collection. Events after that point
      // belong to no play.
      if (event->id == sentinel.value()) {
        if (event->state == R) break;
        continue;
      }
      // An id with no recorded name shows as "?", so an unexpected hotkey stays visible in the
      // result.
      seen.emplace_back(names.count(event->id.value) ? names[event->id.value] : "?", event->state);
    }
    (void)manager->unregister(sentinel.value());
    return seen;
  }

  std::shared_ptr<ScriptedInputSource> source;
  std::optional<HotkeyManager> manager;
  std::map<std::uint32_t, std::string> names;
};

// Each row builds a fresh fixture, registers its texts, runs its script and compares the events in
// order.
TEST(HotkeyMatcher, PressesAndReleasesFromScriptedSequences) {
  struct Row {
    const char* name;
    std::vector<const char*> registered;
    std::function<void(ScriptedInputSource&)> script;
    M held_at_end;
    Seen expected;
  };
  const std::vector<Row> rows = {
      {"press, repeats and release of a combination",
       {"ctrl+space"},
       [](auto& s) { s.key_down(0, vk::LControl).hold(10, 700, vk::Space).key_up(800, vk::LControl); },
       {},
       {{"ctrl+space", P}, {"ctrl+space", R}}},
      {"releasing the modifier first releases it; the key's release adds nothing",
       {"ctrl+space"},
       [](auto& s) { s.key_down(0, vk::LControl).key_down(1, vk::Space).key_up(2, vk::LControl).key_up(3, vk::Space); },
       {},
       {{"ctrl+space", P}, {"ctrl+space", R}}},
      {"the key must come last",
       {"ctrl+space"},
       [](auto& s) { s.key_down(0, vk::Space).key_down(1, vk::LControl).key_up(2, vk::Space).key_up(3, vk::LControl); },
       {},
       {}},
      {"an extra modifier breaks the match",
       {"ctrl+space"},
       [](auto& s) {
         // Shift is already down when Space arrives, so the held set is Ctrl+Shift and ctrl+space
         // does not press.
         s.key_down(0, vk::LShift).key_down(1, vk::LControl).key_down(2, vk::Space).key_up(3, vk::Space);
         s.key_up(4, vk::LControl).key_up(5, vk::LShift);
       },
       {},
       {}},
      {"either Ctrl satisfies ctrl",
       {"ctrl+space"},
       [](auto& s) { s.key_down(0, vk::RControl).key_down(1, vk::Space).key_up(2, vk::Space).key_up(3, vk::RControl); },
       {},
       {{"ctrl+space", P}, {"ctrl+space", R}}},
      {"modifier order does not matter",
       {"ctrl+shift+a"},
       [](auto& s) {
         s.key_down(0, vk::RShift).key_down(1, vk::LControl).key_down(2, vk::letter('A')).key_up(3, vk::letter('A'));
         s.key_up(4, vk::LControl).key_up(5, vk::RShift);
       },
       {},
       {{"ctrl+shift+a", P}, {"ctrl+shift+a", R}}},
      {"modifier-only: main keys do not release it, the next modifier release does",
       {"ctrl+shift"},
       [](auto& s) {
         s.key_down(0, vk::LControl).key_down(1, vk::LShift).key_down(2, vk::letter('X')).key_up(3, vk::letter('X'));
         s.key_up(4, vk::LShift).key_up(5, vk::LControl);
       },
       {},
       {{"ctrl+shift", P}, {"ctrl+shift", R}}},
      {"modifier-only: a release that still satisfies it releases it too",
       {"ctrl"},
       [](auto& s) {
         // The repeated RControl down adds nothing; the RControl up still leaves LControl held,
         // yet it releases "ctrl". The final RControl down presses it again. It is left held,
         // hence held_at_end CTRL.
         s.key_down(0, vk::LControl).key_down(1, vk::RControl).key_up(2, vk::RControl).key_down(3, vk::RControl);
       },
       M::CTRL,
       {{"ctrl", P}, {"ctrl", R}, {"ctrl", P}}},
      {"a key held across a second combination",
       {"ctrl+space", "ctrl+shift+a"},
       [](auto& s) {
         s.key_down(0, vk::LControl).key_down(1, vk::Space);
         // ctrl+space stays pressed until its own key is released. The "A" press then presses the
         // second combination inside it.
         s.key_down(2, vk::LShift);  // an extra modifier does not release ctrl+space
         s.key_down(3, vk::letter('A')).key_up(4, vk::letter('A')).key_up(5, vk::LShift);
         s.key_up(6, vk::Space).key_up(7, vk::LControl);
       },
       {},
       {{"ctrl+space", P}, {"ctrl+shift+a", P}, {"ctrl+shift+a", R}, {"ctrl+space", R}}},
      {"a second press of the key after the modifiers changed",
       {"ctrl+space", "ctrl+shift+space"},
       [](auto& s) {
         // The second Space down arrives with Ctrl+Shift held and presses ctrl+shift+space, while
         // ctrl+space stays pressed.
         s.key_down(0, vk::LControl).key_down(1, vk::Space).key_down(2, vk::LShift).key_down(3, vk::Space);
         s.key_up(4, vk::Space).key_up(5, vk::LShift).key_up(6, vk::LControl);
       },
       {},
       // The Space release releases both; the order between them is not defined.
       {{"ctrl+space", P}, {"ctrl+shift+space", P}, {"*", R}, {"*", R}}},
      {"mouse buttons are keys like any other",
       {"ctrl+mouseleft", "mousemiddle", "shift+mousex2", "mouseleft"},
       [](auto& s) {
         s.key_down(0, vk::LControl).mouse(1, MouseMessage::LeftDown).mouse(2, MouseMessage::LeftUp);
         s.key_up(3, vk::LControl);
         s.mouse(4, MouseMessage::LeftDown).mouse(5, MouseMessage::LeftUp);  // not reported without a modifier
         s.mouse(6, MouseMessage::MiddleDown).mouse(7, MouseMessage::MiddleUp);
         // The extra argument picks which X button the message is for.
         s.key_down(8, vk::LShift).mouse(9, MouseMessage::XDown, kXButton2).mouse(10, MouseMessage::XUp, kXButton2);
         s.key_up(11, vk::LShift);
       },
       {},
       {{"ctrl+mouseleft", P}, {"ctrl+mouseleft", R}, {"mousemiddle", P}, {"mousemiddle", R},
        {"shift+mousex2", P}, {"shift+mousex2", R}}},
      {"system keys under Alt press like any other",
       {"alt_left+f4"},
       [](auto& s) { s.key_down(0, vk::LMenu).key_down(1, vk::function(4)).key_up(2, vk::function(4)).key_up(3, vk::LMenu); },
       {},
       {{"alt_left+f4", P}, {"alt_left+f4", R}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MatcherFixture f;
    for (const char* text : row.registered) f.add(text);
    row.script(*f.source);
    Seen seen = f.play(row.held_at_end);
    ASSERT_EQ(seen.size(), row.expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].second, row.expected[i].second) << i;
      // A "*" entry matches any hotkey name. Only the state is checked, for events whose order is
      // not fixed.
      if (std::string(row.expected[i].first) != "*") {
        EXPECT_EQ(seen[i].first, row.expected[i].first) << i;
      }
    }
  }
}

// Left Ctrl satisfies both ctrl_left+space and ctrl+space, so one Space down presses two hotkeys
// in an undefined order.
TEST(HotkeyMatcher, OneRawEventCanPressSeveralHotkeys) {
  MatcherFixture f;
  f.add("ctrl_left+space");
  f.add("ctrl+space");
  f.source->key_down(0, vk::LControl).key_down(1, vk::Space).key_up(2, vk::Space).key_up(3, vk::LControl);
  f.source->key_down(4, vk::RControl).key_down(5, vk::Space).key_up(6, vk::Space).key_up(7, vk::RControl);
  Seen seen = f.play();
  ASSERT_EQ(seen.size(), 6u);
  // Sorting each pair fixes the order. "ctrl+space" sorts first because '+' comes before '_'. The
  // second pass uses right Ctrl and presses only ctrl+space.
  std::sort(seen.begin(), seen.begin() + 2);
  std::sort(seen.begin() + 2, seen.begin() + 4);
  EXPECT_EQ(seen, (Seen{{"ctrl+space", P}, {"ctrl_left+space", P}, {"ctrl+space", R}, {"ctrl_left+space", R},
                        {"ctrl+space", P}, {"ctrl+space", R}}));
}

// Ids start at 0 and increase with each registration. The text "Control + SPACE" is read as the
// same hotkey regardless of case and spacing, and so is rejected.
TEST(HotkeyMatcher, RegistrationRulesAndTexts) {
  MatcherFixture f;
  auto first = f.manager->register_hotkey(hk("ctrl+space"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), HotkeyId{0});
  auto again = f.manager->register_hotkey(hk("Control + SPACE"));
  ASSERT_FALSE(again);
  EXPECT_EQ(hotkey_error_display(again.error()), "Hotkey already registered: Ctrl+Space (id: HotkeyId(0))");
  // Different bits are a different hotkey, even where the same keys press both.
  auto left = f.manager->register_hotkey(hk("ctrl_left+space"));
  ASSERT_TRUE(left);
  EXPECT_EQ(left.value(), HotkeyId{1});
  auto modifier_only = f.manager->register_hotkey(hk("ctrl"));
  ASSERT_TRUE(modifier_only);
  EXPECT_EQ(modifier_only.value(), HotkeyId{2});
  // lctrl+rctrl is expected to collide with "ctrl", and the error names id 2.
  auto dup_modifier_only = f.manager->register_hotkey(hk("lctrl+rctrl"));
  ASSERT_FALSE(dup_modifier_only);
  EXPECT_EQ(hotkey_error_display(dup_modifier_only.error()), "Hotkey already registered: Ctrl (id: HotkeyId(2))");

  // Ids are never handed out again.
  EXPECT_TRUE(f.manager->unregister(HotkeyId{1}));
  // A second removal fails, and so does removing an id never issued, with the same message form.
  auto removed_twice = f.manager->unregister(HotkeyId{1});
  ASSERT_FALSE(removed_twice);
  EXPECT_EQ(hotkey_error_display(removed_twice.error()), "Hotkey with id HotkeyId(1) not found");
  EXPECT_EQ(hotkey_error_display(f.manager->unregister(HotkeyId{7}).error()), "Hotkey with id HotkeyId(7) not found");
  auto back = f.manager->register_hotkey(hk("ctrl_left+space"));
  ASSERT_TRUE(back);
  // Re-registering after removal gets the next id, 3, not the freed 1.
  EXPECT_EQ(back.value(), HotkeyId{3});
}

TEST(HotkeyMatcher, RegisteredHotkeysAreSwallowedUntilRemoved) {
  MatcherFixture f;
  HotkeyId id = f.add("ctrl+space");
  auto& chain = f.source->chain();
  // Plays one Ctrl+Space tap just after the source's current time. It returns what reached the
  // application and clears that log, so each tap is compared alone.
  auto tap = [&] {
    std::uint32_t t = f.source->now() + 1;
    f.source->key_down(t, vk::LControl).key_down(t + 1, vk::Space).key_up(t + 2, vk::Space).key_up(t + 3, vk::LControl);
    f.source->run_all();
    auto log = chain.application_log();
    chain.clear_application_input();
    return log;
  };
  // While the hotkey is registered, only Ctrl reaches the application; the Space down and up are
  // blocked. After unregistering, all four keys pass.
  EXPECT_EQ(tap(), (std::vector<std::string>{"down 0xA2", "up 0xA2"}));
  ASSERT_TRUE(f.manager->unregister(id));
  EXPECT_EQ(tap(), (std::vector<std::string>{"down 0xA2", "down 0x20", "up 0x20", "up 0xA2"}));
}

TEST(HotkeyMatcher, AHotkeyRemovedWhilePressedIsNeverReleased) {
  MatcherFixture f;
  HotkeyId id = f.add("ctrl+space");
  f.add("shift+a");
  f.source->key_down(0, vk::LControl).key_down(1, vk::Space);
  // Ctrl is still held when the sentinel is sent, so play gets CTRL_LEFT.
  EXPECT_EQ(f.play(M::CTRL_LEFT), (Seen{{"ctrl+space", P}}));
  ASSERT_TRUE(f.manager->unregister(id));
  std::uint32_t t = f.source->now() + 1;
  // The hotkey was removed while pressed, so releasing its keys reports nothing. The later shift+a
  // press shows the matcher is still running.
  f.source->key_up(t, vk::Space).key_up(t + 1, vk::LControl);
  f.source->key_down(t + 2, vk::LShift).key_down(t + 3, vk::letter('A'));
  EXPECT_EQ(f.play(M::SHIFT_LEFT), (Seen{{"shift+a", P}}));
}

TEST(HotkeyMatcher, AListenerThatEndsEndsTheMatcher) {
  MatcherFixture f;
  f.add("ctrl+space");
  // Posting quit ends the listener's thread. The wait below gives that thread up to ten seconds to
  // remove its hook.
  f.source->chain().post_quit();
  // The listener's thread removes its hooks as it ends; keys then reach the
  // application and no event is ever delivered.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (f.source->chain().hook_count() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(f.source->chain().hook_count(), 0u);
  f.source->key_down(0, vk::LControl).key_down(1, vk::Space);
  f.source->run_all();
  // With no hook installed, both keys reach the application and no event is ever queued.
  EXPECT_EQ(f.source->chain().application_log(), (std::vector<std::string>{"down 0xA2", "down 0x20"}));
  EXPECT_FALSE(f.manager->try_recv());
  // Registration still works on the registry.
  EXPECT_TRUE(f.manager->register_hotkey(hk("shift+a")));
}

TEST(HotkeyMatcher, CreationReturnsTheListenersInstallError) {
  auto source = std::make_shared<ScriptedInputSource>();
  // The next keyboard hook install fails. create must return that error text instead of a manager.
  source->chain().fail_next_install(HookKind::Keyboard, "no desktop");
  // The captured stderr is thrown away, which keeps the failure output out of the test log.
  testing::internal::CaptureStderr();
  auto manager = HotkeyManager::create(source);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(manager);
  EXPECT_EQ(manager.error(), "Failed to install keyboard hook: no desktop");
}

TEST(HotkeyMatcher, DestroyingTheManagerStopsBothThreads) {
  auto source = std::make_shared<ScriptedInputSource>();
  {
    // While the manager lives, one hook is installed. Leaving the block destroys it and removes
    // the hook.
    auto manager = HotkeyManager::create(source);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->register_hotkey(hk("ctrl+space")));
    EXPECT_EQ(source->chain().hook_count(), 1u);
  }
  EXPECT_EQ(source->chain().hook_count(), 0u);
  // With the hooks gone, the keys go straight to the application.
  source->key_down(0, vk::LControl).key_down(1, vk::Space);
  source->run_all();
  EXPECT_EQ(source->chain().application_log().size(), 2u);
}

TEST(HotkeyMatcher, OurOwnPasteDoesNotPressACtrlVHotkeyButAnotherProgramsDoes) {
  constexpr std::uintptr_t marker = 0x4D524D4C;  // what our simulator puts in the extra info
  ManagerOptions options;
  // Input whose extra info equals the marker counts as the program's own. The matcher must neither
  // press hotkeys from it nor block it.
  options.listener.is_own_input = [](const KeyboardRecord& record) { return record.extra_info == marker; };
  MatcherFixture f(options);
  f.add("ctrl+v");
  auto send = [&](std::uintptr_t extra) {
    std::uint32_t t = f.source->now();
    const std::vector<std::pair<std::uint16_t, bool>> keys = {
        {vk::LControl, true}, {vk::letter('V'), true}, {vk::letter('V'), false}, {vk::LControl, false}};
    for (auto [code, down] : keys) {
      // Each key gets the next tick, so the four events stay in order after the source's current
      // time.
      f.source->key(++t, fake::KeyInput{code, down, false, true, 0, extra});
    }
  };
  send(marker);
  // The marked Ctrl+V presses nothing and reaches the application whole. The same keys with extra
  // info 0 press and release ctrl+v.
  EXPECT_EQ(f.play(), Seen{});
  // Our paste went through to the application whole.
  EXPECT_EQ(f.source->chain().application_log(),
            (std::vector<std::string>{"down 0xA2", "down 0x56", "up 0x56", "up 0xA2"}));
  send(0);
  EXPECT_EQ(f.play(), (Seen{{"ctrl+v", P}, {"ctrl+v", R}}));
}

}  // namespace
}  // namespace tobrin_keys
