#pragma once
// Key-capture mode of the keyboard-hook back-end: while it is on, a private
// listener (no blocking set) reports every recognised key and button
// transition, and a capture thread sends each one to the pages as
// "tobrin-keys-event", so the settings page can record a new binding.
#include <nlohmann/json.hpp>
#include <string>

#include "keyhook/hotkey.h"
#include "platform/app_state.h"
#include "util/result.h"

namespace murmel::shortcuts {

inline constexpr const char* kTobrinKeysEvent = "tobrin-keys-event";

// {"modifiers", "key", "is_key_down", "hotkey_string"}, in this order.
nlohmann::ordered_json key_event_payload(const tobrin_keys::RawKeyEvent& event);

// The held combination in the binding syntax ("ctrl_left+space"); the
// empty text for nothing held.
std::string held_hotkey_string(tobrin_keys::Modifiers modifiers, const std::optional<tobrin_keys::Key>& key);

util::Status start_tobrin_keys_recording(platform::AppState& app, const std::string& binding_id);
util::Status stop_tobrin_keys_recording(platform::AppState& app);

}  // namespace murmel::shortcuts
