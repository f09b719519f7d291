/*
 * Text forms of the hotkey value types, built from the modifier and key name helpers for display
 * and debugging.
 */
#include "keyhook/hotkey.h"

namespace tobrin_keys {

std::string hotkey_display(const Hotkey& hotkey) {
  std::string mods = modifiers_display(hotkey.modifiers);
  // A hotkey with only modifiers shows just those, and one with neither shows "(none)".
  if (!hotkey.key) return mods.empty() ? "(none)" : mods;
  std::string key(key_display_name(*hotkey.key));
  return mods.empty() ? key : mods + "+" + key;
}

std::string hotkey_debug(const Hotkey& hotkey) {
  std::string key = hotkey.key ? "Some(" + std::string(key_enumerator_name(*hotkey.key)) + ")" : "None";
  return "Hotkey { modifiers: " + modifiers_debug(hotkey.modifiers) + ", key: " + key + " }";
}

std::string hotkey_id_debug(HotkeyId id) { return "HotkeyId(" + std::to_string(id.value) + ")"; }

// Any state other than Pressed reads "Released".
const char* key_state_name(KeyState state) { return state == KeyState::Pressed ? "Pressed" : "Released"; }

}  // namespace tobrin_keys
