#pragma once
// HotkeyError: the package's error. The parser gives the first three kinds,
// the matcher's registration and removal the last three.
#include <string>

#include "keyhook/hotkey.h"

namespace tobrin_keys {

struct HotkeyError {
  enum class Kind { EmptyHotkey, InvalidFormat, UnknownKey, AlreadyRegistered, HotkeyNotFound, MutexPoisoned };

  Kind kind = Kind::EmptyHotkey;
  std::string text;  // InvalidFormat, UnknownKey, AlreadyRegistered
  HotkeyId id;       // HotkeyNotFound

  static HotkeyError empty_hotkey() { return {Kind::EmptyHotkey, {}, {}}; }
  static HotkeyError invalid_format(std::string text) { return {Kind::InvalidFormat, std::move(text), {}}; }
  static HotkeyError unknown_key(std::string text) { return {Kind::UnknownKey, std::move(text), {}}; }
  static HotkeyError already_registered(std::string text) { return {Kind::AlreadyRegistered, std::move(text), {}}; }
  static HotkeyError not_found(HotkeyId id) { return {Kind::HotkeyNotFound, {}, id}; }
  static HotkeyError mutex_poisoned() { return {Kind::MutexPoisoned, {}, {}}; }

  friend bool operator==(const HotkeyError&, const HotkeyError&) = default;
};

// The error's text, e.g. "Unknown key: Foo".
std::string hotkey_error_display(const HotkeyError& error);

}  // namespace tobrin_keys
