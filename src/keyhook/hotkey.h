#pragma once
// The value types of hotkeys: a hotkey, registration ids, press states and
// the two kinds of events (raw transitions from the listener, hotkey presses
// and releases from the matcher).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "keyhook/key.h"
#include "keyhook/modifiers.h"

namespace tobrin_keys {

// A hotkey without a key is a modifier-only hotkey.
struct Hotkey {
  Modifiers modifiers;
  std::optional<Key> key;

  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// "(none)", "Space", "Ctrl+Shift", "Opt+Cmd+Space".
std::string hotkey_display(const Hotkey& hotkey);

// Diagnostic form: "Hotkey { modifiers: Modifiers(CTRL_LEFT | CTRL_RIGHT), key: Some(Space) }",
// "key: None" for a modifier-only hotkey.
std::string hotkey_debug(const Hotkey& hotkey);

// Registration id handed out by the matcher.
struct HotkeyId {
  std::uint32_t value = 0;

  friend bool operator==(HotkeyId, HotkeyId) = default;
};

// "HotkeyId(7)".
std::string hotkey_id_debug(HotkeyId id);

enum class KeyState { Pressed, Released };

// "Pressed" or "Released".
const char* key_state_name(KeyState state);

// One press or release of a registered hotkey.
struct HotkeyEvent {
  HotkeyId id;
  KeyState state = KeyState::Pressed;

  friend bool operator==(const HotkeyEvent&, const HotkeyEvent&) = default;
};

// One recognised key or mouse-button transition.
struct RawKeyEvent {
  Modifiers modifiers;     // held after this transition
  std::optional<Key> key;  // absent for a modifier key's own transition
  bool is_key_down = false;

  friend bool operator==(const RawKeyEvent&, const RawKeyEvent&) = default;
};

}  // namespace tobrin_keys

template <>
struct std::hash<tobrin_keys::Hotkey> {
  std::size_t operator()(const tobrin_keys::Hotkey& h) const noexcept {
    std::size_t seed = h.modifiers.bits;
    std::size_t key = h.key ? 0x100u | static_cast<std::size_t>(*h.key) : 0u;
    return seed * 0x9E3779B97F4A7C15ull ^ key;
  }
};

template <>
struct std::hash<tobrin_keys::HotkeyId> {
  std::size_t operator()(tobrin_keys::HotkeyId id) const noexcept { return id.value; }
};
