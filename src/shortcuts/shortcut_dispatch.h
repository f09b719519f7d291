#pragma once
// Back-end selection: validation, registration and removal of bindings go to
// the back-end that `keyboard_implementation` names at the moment of the
// call; nothing is cached.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/app_state.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::shortcuts {

inline constexpr const char* kSettingsChangedEvent = "settings-changed";

// `for_tobrin_keys`: the keyboard-hook back-end's rules (the package
// parser); otherwise the framework back-end's.
util::Status validate_shortcut(const std::string& text, bool for_tobrin_keys);

util::Status register_shortcut(platform::AppState& app, settings::ShortcutBinding binding);
util::Status unregister_shortcut(platform::AppState& app, settings::ShortcutBinding binding);

// "settings-changed" to every window and native listener.
util::Status emit_settings_changed(platform::AppState& app, const nlohmann::ordered_json& payload);

}  // namespace murmel::shortcuts
