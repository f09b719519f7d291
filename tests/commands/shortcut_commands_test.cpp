// The binding commands, the keyboard back-end switch, the start of the
// shortcuts and key capture, through invoke_handler and the real shortcut
// layer, on the global-shortcut double and a simulated hook chain.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/application_commands.h"
#include "keyhook/fake/simulated_hook_chain.h"
#include "noting_global_shortcut.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/log.h"

namespace murmel::commands::test {
namespace {

using Calls = std::vector<std::string>;

// Builds the reply expected for a binding from its default record, with current and default text
// overridden; at() throws for an id without a default.
Json binding_json(const std::string& id, const std::string& current, const std::string& fallback) {
  auto b = settings::default_bindings().at(id);
  b.current_binding = current;
  b.default_binding = fallback;
  return settings::binding_to_reply_json(b);
}

class ShortcutCommandsTest : public ::testing::Test {
 protected:
  // Installs the global-shortcut double and the simulated hook chain as the services the shortcut
  // layer looks up.
  ShortcutCommandsTest() {
    f.state.manage<platform::GlobalShortcut>(service);
    f.state.manage<tobrin_keys::InputSource>(chain);
    // The defaults select the keyboard hook; most cases start from the framework.
    select(settings::KeyboardImplementation::Framework);
  }
  // Only a test that started the hook back-end has its state; try_get yields nothing otherwise,
  // and teardown stops it before the services go away.
  ~ShortcutCommandsTest() override {
    if (auto state = f.state.try_get<shortcuts::TobrinKeysState>()) state->teardown();
  }

  // The shortcuts started as the main page does after onboarding.
  void start_shortcuts() {
    ASSERT_TRUE(f.call("initialize_shortcuts").ok);
    // Drops the registrations made by the start, so later expectations see only the calls of the
    // command under test.
    service->clear();
  }
  std::string stored_transcribe() { return f.stored().bindings.at("transcribe").current_binding; }
  // Whether the keyboard-hook back-end holds `text` (a second binding on it is refused).
  bool hook_holds(const std::string& text) {
    // Probes the hook by registering a throwaway "probe" binding with the same text: success means
    // the text was free (the probe is removed again), refusal means it is held; with no hook state
    // the answer is false.
    auto state = f.state.try_get<shortcuts::TobrinKeysState>();
    settings::ShortcutBinding probe{"probe", "", "", text, text};
    if (!state || shortcuts::send_register_command(*state, probe)) {
      if (state) (void)shortcuts::send_unregister_command(*state, "probe");
      return false;
    }
    return true;
  }
  void select(settings::KeyboardImplementation implementation) {
    // Writes the choice straight to the store without the switch command, so no back-end is
    // started or stopped.
    settings::update_settings(*f.store, [&](settings::AppSettings& s) { s.keyboard_implementation = implementation; });
  }

  CommandFixture f;
  std::shared_ptr<NotingGlobalShortcut> service = std::make_shared<NotingGlobalShortcut>();
  std::shared_ptr<tobrin_keys::fake::SimulatedHookChain> chain =
      std::make_shared<tobrin_keys::fake::SimulatedHookChain>();
};

TEST_F(ShortcutCommandsTest, ChangeUnregistersTheOldThenRegistersAndStoresTheNew) {
  start_shortcuts();
  auto answer = f.call("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+shift+a"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The answer reports success, the binding with the new current text and ctrl+space as its
  // default, and a null error.
  EXPECT_EQ(answer.value.dump(),
            Json({{"success", true}, {"binding", binding_json("transcribe", "ctrl+shift+a", "ctrl+space")},
                  {"error", nullptr}})
                .dump());
  // The old combination is released before the new one is registered; the service names keys in
  // its own form, so "ctrl+shift+a" appears as "shift+control+KeyA".
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space", "register shift+control+KeyA"}));
  EXPECT_EQ(stored_transcribe(), "ctrl+shift+a");

  // The reset takes the stored entry's default and answers as change_binding would.
  service->clear();
  // reset_binding takes the default from the stored entry; its reply is compared with an explicit
  // change to the same text.
  auto reset = f.call("reset_binding", {{"id", "transcribe"}});
  EXPECT_EQ(service->calls(), (Calls{"unregister shift+control+KeyA", "register control+Space"}));
  EXPECT_EQ(stored_transcribe(), "ctrl+space");
  auto again = f.call("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+space"}});
  EXPECT_EQ(reset.value.dump(), again.value.dump());
  EXPECT_TRUE(reset.ok);
}

TEST_F(ShortcutCommandsTest, RefusedChanges) {
  struct Case {
    const char* name;
    const char* id;
    const char* binding;
    bool ok;  // the call resolves (with success false) rather than rejects
    const char* reply;
    Calls calls;
    bool old_still_registered;
  };
  // Blank text is refused before any back-end call; the validator's refusal comes after the old
  // combination was released, so it is lost; a back-end refusal and an unknown id both resolve
  // with success false.
  const Case cases[] = {
      {"blank", "transcribe", "   ", false, R"("Binding cannot be empty")", {}, true},
      {"validator", "transcribe", "ctrl+shift", false,
       R"("framework shortcuts must include a main key (letter, number, F-key, etc.) in addition to modifiers")",
       {"unregister control+Space"}, false},
      {"back-end", "transcribe", "ctrl+alt+k", true,
       R"x({"success":false,"binding":null,"error":"Failed to register shortcut: Couldn't register shortcut 'ctrl+alt+k': )x"
       R"x(control+alt+KeyK is held by another application (BadAccess)"})x",
       {"unregister control+Space", "register control+alt+KeyK refused: control+alt+KeyK is held by another application (BadAccess)"},
       false},
      {"unknown id", "dictate", "f9", true,
       R"({"success":false,"binding":null,"error":"Binding with id 'dictate' not found in defaults"})", {}, true},
  };
  // Marks ctrl+alt+k as held by another application, so the double refuses to register it.
  service->service.hold_elsewhere(platform::parse_service_shortcut("ctrl+alt+k").value());
  start_shortcuts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case from the default record with its combination registered.
    if (!service->holds("ctrl+space")) {
      ASSERT_TRUE(f.call("resume_binding", {{"id", "transcribe"}}).ok);
    }
    service->clear();
    // Snapshot of the settings file: no refused change may write it.
    auto before = f.file_bytes();

    auto answer = f.call("change_binding", {{"id", c.id}, {"binding", c.binding}});
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.value.dump(), c.reply);
    EXPECT_EQ(service->calls(), c.calls);
    EXPECT_EQ(service->holds("ctrl+space"), c.old_still_registered);
    EXPECT_EQ(f.file_bytes(), before);
  }
}

TEST_F(ShortcutCommandsTest, CancelChangesOnlyTheStoredText) {
  start_shortcuts();
  // Not even a text the validator would refuse reaches a back-end.
  for (const char* text : {"f12", " ctrl "}) {
    auto answer = f.call("change_binding", {{"id", "cancel"}, {"binding", text}});
    ASSERT_TRUE(answer.ok);
    // The reply and the store keep the text exactly as sent, surrounding spaces included.
    EXPECT_EQ(answer.value.at("binding").at("current_binding"), text);
    EXPECT_EQ(f.stored().bindings.at("cancel").current_binding, text);
  }
  // Cancel never reaches either back-end.
  EXPECT_TRUE(service->calls().empty());
}

TEST_F(ShortcutCommandsTest, AnIdMissingFromTheStoreStartsFromItsDefault) {
  auto record = settings::default_settings();
  record.bindings.erase("transcribe");
  // Set explicitly because the default record selects the keyboard hook.
  record.keyboard_implementation = settings::KeyboardImplementation::Framework;
  settings::write_settings(*f.store, record);
  log::Capture log;
  auto answer = f.call("change_binding", {{"id", "transcribe"}, {"binding", "f8"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.at("success").get<bool>());
  EXPECT_TRUE(log.contains(spdlog::level::warn, "Binding 'transcribe' not found in settings, creating from defaults"));
  // The default's combination was never registered here: its removal fails, is logged, and the change goes on.
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space refused: control+Space is not registered", "register F8"}));
  EXPECT_TRUE(log.contains(spdlog::level::err, "change_binding error: Failed to unregister shortcut: "));
  EXPECT_EQ(stored_transcribe(), "f8");
}

TEST_F(ShortcutCommandsTest, SuspendAndResume) {
  start_shortcuts();
  // Suspend and resume only touch the back-end registration, never the settings file.
  auto before = f.file_bytes();
  EXPECT_TRUE(f.call("suspend_binding", {{"id", "transcribe"}}).ok);
  EXPECT_FALSE(service->holds("ctrl+space"));
  EXPECT_TRUE(f.call("resume_binding", {{"id", "transcribe"}}).ok);
  EXPECT_TRUE(service->holds("ctrl+space"));
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space", "register control+Space"}));

  // An unknown id: null, and nothing happens.
  service->clear();
  for (const char* command : {"suspend_binding", "resume_binding"}) {
    auto answer = f.call(command, {{"id", "dictate"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(nullptr));
  }
  EXPECT_TRUE(service->calls().empty());

  // A back-end refusal is the command's error, with the id in the log.
  log::Capture log;
  // The earlier resume already registered ctrl+space, so resuming again is refused by the
  // back-end.
  ASSERT_TRUE(f.call("resume_binding", {{"id", "transcribe"}}).ok == false);
  auto twice = f.call("resume_binding", {{"id", "transcribe"}});
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.value, "Shortcut 'ctrl+space' is already in use");
  EXPECT_TRUE(log.contains(spdlog::level::err, "resume_binding error for id 'transcribe': Shortcut 'ctrl+space' is already in use"));
  EXPECT_EQ(f.file_bytes(), before);
}

// "Tobrin_Keys" is not a recognised text and falls back to framework, so both calls name the
// implementation already stored.
TEST_F(ShortcutCommandsTest, SwitchingToTheStoredImplementationChangesNothing) {
  start_shortcuts();
  auto before = f.file_bytes();
  log::Capture log;
  for (const char* text : {"framework", "Tobrin_Keys"}) {
    auto answer = f.call("change_keyboard_implementation_setting", {{"implementation", text}});
    ASSERT_TRUE(answer.ok);
    // An empty reset list and no file write, event or back-end call: the switch changes nothing.
    EXPECT_EQ(answer.value.dump(), R"({"success":true,"reset_bindings":[]})");
  }
  EXPECT_TRUE(log.contains(spdlog::level::warn, "Invalid keyboard implementation 'Tobrin_Keys', defaulting to framework"));
  EXPECT_TRUE(service->calls().empty());
  EXPECT_TRUE(f.events->emitted().empty());
  EXPECT_EQ(f.file_bytes(), before);
  EXPECT_EQ(f.call("get_keyboard_implementation").value, "framework");
}

TEST_F(ShortcutCommandsTest, TheFirstSwitchToTheHookStartsItAndLaterSwitchesCheckTheBindings) {
  start_shortcuts();
  auto first = f.call("change_keyboard_implementation_setting", {{"implementation", "tobrin_keys"}});
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value.dump(), R"({"success":true,"reset_bindings":[]})");
  // Moving to the hook releases the framework registration; the hook now holds the bindings
  // instead.
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space"}));
  EXPECT_TRUE(f.events->emitted().empty());  // the start registered the bindings, nothing was checked
  EXPECT_TRUE(hook_holds("ctrl+space"));
  EXPECT_EQ(f.call("get_keyboard_implementation").value, "tobrin_keys");

  // A modifiers-only binding the hook takes but the framework refuses.
  ASSERT_TRUE(f.call("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+shift"}}).value.at("success"));
  auto cancel = f.call("change_binding", {{"id", "cancel"}, {"binding", "ctrl"}});
  ASSERT_TRUE(cancel.ok);
  service->clear();
  log::Capture log;
  // An unknown text while the hook is stored goes to the framework.
  auto back = f.call("change_keyboard_implementation_setting", {{"implementation", "frame"}});
  ASSERT_TRUE(back.ok);
  // Only transcribe is reset: the cancel binding is not validated when switching.
  EXPECT_EQ(back.value.dump(), R"({"success":true,"reset_bindings":["transcribe"]})");
  EXPECT_TRUE(log.contains(spdlog::level::info,
                           "Shortcut 'transcribe' (ctrl+shift) is invalid for Framework: framework shortcuts must "
                           "include a main key (letter, number, F-key, etc.) in addition to modifiers. Resetting to default."));
  // Only the reset default is registered with the framework, and the hook no longer holds
  // ctrl+shift.
  EXPECT_EQ(service->calls(), (Calls{"register control+Space"}));
  EXPECT_FALSE(hook_holds("ctrl+shift"));
  EXPECT_EQ(stored_transcribe(), "ctrl+space");
  EXPECT_EQ(f.stored().bindings.at("cancel").current_binding, "ctrl");  // never checked
  EXPECT_EQ(f.stored().keyboard_implementation, settings::KeyboardImplementation::Framework);
  auto changed = f.events->payloads("settings-changed");
  ASSERT_EQ(changed.size(), 1u);
  // The event repeats the text as sent ("frame"), not the implementation it resolved to.
  EXPECT_EQ(changed[0].dump(), R"({"setting":"keyboard_implementation","value":"frame","reset_bindings":["transcribe"]})");

  // The hook is running already: this time the bindings are checked and announced.
  service->clear();
  f.events->clear();
  // With the hook already running, this switch validates the bindings and emits an event, unlike
  // the first one.
  auto again = f.call("change_keyboard_implementation_setting", {{"implementation", "tobrin_keys"}});
  EXPECT_EQ(again.value.dump(), R"({"success":true,"reset_bindings":[]})");
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space"}));
  EXPECT_TRUE(hook_holds("ctrl+space"));
  ASSERT_EQ(f.events->payloads("settings-changed").size(), 1u);
  EXPECT_TRUE(log.contains(spdlog::level::info, "Keyboard implementation switched to TobrinKeys"));
}

TEST_F(ShortcutCommandsTest, AHookThatCannotStartRevertsToTheFramework) {
  start_shortcuts();
  // Makes the next keyboard-hook install fail with this message.
  chain->fail_next_install(tobrin_keys::HookKind::Keyboard, "Access is denied. (os error 5)");
  log::Capture log;
  auto answer = f.call("change_keyboard_implementation_setting", {{"implementation", "tobrin_keys"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "Failed to initialize TobrinKeys: Failed to install keyboard hook: Access is denied. (os error 5). Reverted "
            "to Framework.");
  EXPECT_TRUE(log.contains(spdlog::level::err, "Failed to initialize TobrinKeys: Failed to install keyboard hook"));
  // The framework binding is released for the switch, then registered again when it reverts.
  EXPECT_EQ(service->calls(), (Calls{"unregister control+Space", "register control+Space"}));
  EXPECT_EQ(f.stored().keyboard_implementation, settings::KeyboardImplementation::Framework);
  // The failed hook leaves no state behind.
  EXPECT_FALSE(f.state.try_get<shortcuts::TobrinKeysState>());
  EXPECT_TRUE(f.events->emitted().empty());
}

TEST_F(ShortcutCommandsTest, InitializeShortcutsStartsTheStoredBackEndOnce) {
  log::Capture log;
  ASSERT_TRUE(f.call("initialize_shortcuts").ok);
  EXPECT_EQ(service->calls(), (Calls{"register control+Space"}));
  // Starting with the framework never installs a hook.
  EXPECT_EQ(chain->installs(), 0u);  // the hook is never touched for the framework
  ASSERT_TRUE(f.call("initialize_shortcuts").ok);
  // The second call finds the shortcuts already started and registers nothing more.
  EXPECT_EQ(service->calls().size(), 1u);
  EXPECT_TRUE(log.contains(spdlog::level::debug, "Shortcuts already initialized"));
  EXPECT_TRUE(log.contains(spdlog::level::info, "Shortcuts initialized successfully"));
}

TEST_F(ShortcutCommandsTest, InitializeShortcutsFallsBackWhenTheHookCannotStart) {
  select(settings::KeyboardImplementation::TobrinKeys);
  chain->fail_next_install(tobrin_keys::HookKind::Keyboard, "Access is denied. (os error 5)");
  log::Capture log;
  auto answer = f.call("initialize_shortcuts");
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(log.contains(spdlog::level::err,
                           "Failed to initialize tobrin-keys shortcuts: Failed to install keyboard hook: Access is denied."));
  // The fallback is also written back to the stored settings.
  EXPECT_EQ(f.stored().keyboard_implementation, settings::KeyboardImplementation::Framework);
  EXPECT_EQ(service->calls(), (Calls{"register control+Space"}));
  // The started marker is set even after the fallback, which is why the command answers ok.
  EXPECT_TRUE(f.state.try_get<ShortcutsInitialized>());
  EXPECT_TRUE(f.events->emitted().empty());
}

TEST_F(ShortcutCommandsTest, KeyCaptureNeedsTheRunningHook) {
  // Key capture is refused while the framework is the selected implementation.
  auto refused = f.call("start_tobrin_keys_recording", {{"bindingId", "transcribe"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "tobrin-keys is not the active keyboard implementation");
  select(settings::KeyboardImplementation::TobrinKeys);
  ASSERT_TRUE(f.call("initialize_shortcuts").ok);
  ASSERT_TRUE(f.call("start_tobrin_keys_recording", {{"bindingId", "transcribe"}}).ok);
  // A second capture start while one is running is refused.
  auto twice = f.call("start_tobrin_keys_recording", {{"bindingId", "transcribe"}});
  EXPECT_EQ(twice.value, "Already recording");
  EXPECT_TRUE(f.call("stop_tobrin_keys_recording").ok);
}

}  // namespace
}  // namespace murmel::commands::test
