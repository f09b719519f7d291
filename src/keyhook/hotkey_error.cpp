/*
 * Turns each HotkeyError kind into its message; kinds that carry text append it, and
 * HotkeyNotFound formats its id, e.g. not_found({7}) gives "Hotkey with id HotkeyId(7) not found".
 */
#include "keyhook/hotkey_error.h"

namespace tobrin_keys {

std::string hotkey_error_display(const HotkeyError& error) {
  switch (error.kind) {
    case HotkeyError::Kind::EmptyHotkey:
      return "Hotkey cannot be empty (must have at least a key or modifiers)";
    case HotkeyError::Kind::InvalidFormat:
      return "Invalid hotkey format: " + error.text;
    case HotkeyError::Kind::UnknownKey:
      return "Unknown key: " + error.text;
    case HotkeyError::Kind::AlreadyRegistered:
      return "Hotkey already registered: " + error.text;
    case HotkeyError::Kind::HotkeyNotFound:
      return "Hotkey with id " + hotkey_id_debug(error.id) + " not found";
    case HotkeyError::Kind::MutexPoisoned:
      return "Internal error: Mutex poisoned";
  }
  // Reached only for a kind value outside the enumerators, which yields an empty string.
  return {};
}

}  // namespace tobrin_keys
