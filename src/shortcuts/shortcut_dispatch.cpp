/*
 * Routes shortcut validation, registration and removal to the back-end the settings select, and
 * sends settings-changed events. Hook back-end requests travel over TobrinKeysState's command
 * channel. Framework requests go to the hotkey_shortcuts functions.
 */
#include "shortcuts/shortcut_dispatch.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "keyhook/hotkey_parser.h"
#include "platform/events.h"
#include "platform/store.h"
#include "settings/settings_store.h"
#include "shortcuts/hotkey_shortcuts.h"
#include "shortcuts/tobrin_keys_state.h"

namespace murmel::shortcuts {
namespace {

// Empty or Unicode white space only (an invalid UTF-8 sequence counts as text).
bool is_blank(const std::string& text) {
  // Walks code points with ICU. U8_NEXT makes `c` negative on an invalid sequence, which makes the
  // text non-blank. Example: "" and " \t" are blank, while "a" is not.
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool tobrin_keys_selected(platform::AppState& app) {
  return settings::get_settings(*app.require<platform::Store>()).keyboard_implementation ==
         settings::KeyboardImplementation::TobrinKeys;
}

}  // namespace

util::Status validate_shortcut(const std::string& text, bool for_tobrin_keys) {
  if (!for_tobrin_keys) return validate_shortcut_for_hotkey(text);
  // Blank text is refused before parsing, so it gets this message rather than the parser's error.
  if (is_blank(text)) return util::fail("Shortcut cannot be empty");
  auto parsed = tobrin_keys::parse_hotkey(text);
  if (!parsed) return util::fail("Invalid shortcut for TobrinKeys: " + tobrin_keys::hotkey_error_display(parsed.error()));
  return {};
}

util::Status register_shortcut(platform::AppState& app, settings::ShortcutBinding binding) {
  if (tobrin_keys_selected(app)) {
    auto state = app.try_get<TobrinKeysState>();
    if (!state) return util::fail("TobrinKeysState not initialized");
    return send_register_command(*state, binding);
  }
  return register_hotkey_shortcut(app, binding);
}

util::Status unregister_shortcut(platform::AppState& app, settings::ShortcutBinding binding) {
  if (tobrin_keys_selected(app)) return unregister_tobrin_keys_shortcut(app, std::move(binding));
  return unregister_hotkey_shortcut(app, binding);
}

// dump throws before anything is emitted, for example on a string that is not valid UTF-8. The
// exception's text becomes the failure.
util::Status emit_settings_changed(platform::AppState& app, const nlohmann::ordered_json& payload) {
  try {
    (void)payload.dump();  // a value that cannot be written as JSON text is not sent
  } catch (const nlohmann::json::exception& error) {
    return util::fail(error.what());
  }
  return app.require<platform::Events>()->emit(kSettingsChangedEvent, payload);
}

}  // namespace murmel::shortcuts
