#pragma once
// Key: the 114 main keys a hotkey can name (mouse buttons included), in a
// fixed order with the values 0 to 113. Wherever a key is used it is
// optional: std::nullopt is "no key".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin_keys {

enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  Space, Return, Tab, Escape,
  Delete,         // the Backspace key
  ForwardDelete,  // the Delete key
  Insert, Home, End, PageUp, PageDown,
  LeftArrow, RightArrow, UpArrow, DownArrow,
  Minus, Equal, LeftBracket, RightBracket, Backslash, Semicolon, Quote, Comma, Period, Slash,
  Grave, Section, JisYen, JisUnderscore, JisEisu, JisKana,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadDecimal, KeypadMultiply, KeypadPlus, KeypadClear, KeypadDivide, KeypadEnter,
  KeypadMinus, KeypadEquals, KeypadComma,
  CapsLock, ScrollLock, NumLock,
  MouseLeft, MouseRight, MouseMiddle, MouseX1, MouseX2,
};

inline constexpr int kKeyCount = 114;

constexpr Key key_from_index(int index) { return static_cast<Key>(index); }
constexpr int key_index(Key key) { return static_cast<int>(key); }

// Display text: "A", "F5", "Space", "Left", "-", "MouseLeft", ...
std::string_view key_display_name(Key key);

// The enumerator's name ("LeftArrow", "Num0"), used in diagnostic texts.
std::string_view key_enumerator_name(Key key);

// Looks an already lower-cased name up among the names the parser accepts.
std::optional<Key> key_from_lowercase_name(std::string_view name);

}  // namespace tobrin_keys
