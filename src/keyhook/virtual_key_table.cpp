/*
 * Maps virtual-key codes to either a modifier bit or a Key through a 256-entry table built at
 * compile time. It also maps low-level mouse button messages to mouse-button keys with a
 * condition. translate_virtual_key reads the table, while translate_mouse works from the message
 * alone.
 */
#include "keyhook/virtual_key_table.h"

#include <array>

#include "keyhook/virtual_keys.h"

namespace tobrin_keys {
namespace {

struct Entry {
  std::uint32_t modifier = 0;
  // -1 marks a code with no key; a nonzero modifier takes precedence over key in
  // translate_virtual_key.
  int key = -1;  // index of a Key, or -1
};

// Evaluated as a constant expression; codes never assigned keep modifier 0 and key -1, so they
// translate to nullopt.
constexpr std::array<Entry, 256> build() {
  std::array<Entry, 256> t{};
  auto key = [&](std::uint16_t code, Key k) { t[code].key = key_index(k); };
  auto mod = [&](std::uint16_t code, Modifiers m) { t[code].modifier = m.bits; };
  key(vk::Back, Key::Delete);
  key(vk::Tab, Key::Tab);
  key(vk::Return, Key::Return);
  // The side-neutral Shift, Control and Menu codes count as the left key of their pair.
  mod(vk::Shift, Modifiers::SHIFT_LEFT);
  mod(vk::LShift, Modifiers::SHIFT_LEFT);
  mod(vk::RShift, Modifiers::SHIFT_RIGHT);
  mod(vk::Control, Modifiers::CTRL_LEFT);
  mod(vk::LControl, Modifiers::CTRL_LEFT);
  mod(vk::RControl, Modifiers::CTRL_RIGHT);
  mod(vk::Menu, Modifiers::OPT_LEFT);
  mod(vk::LMenu, Modifiers::OPT_LEFT);
  mod(vk::RMenu, Modifiers::OPT_RIGHT);
  mod(vk::LWin, Modifiers::CMD_LEFT);
  mod(vk::RWin, Modifiers::CMD_RIGHT);
  key(vk::Capital, Key::CapsLock);
  key(vk::Escape, Key::Escape);
  key(vk::Space, Key::Space);
  key(vk::Prior, Key::PageUp);
  key(vk::Next, Key::PageDown);
  key(vk::End, Key::End);
  key(vk::Home, Key::Home);
  key(vk::Left, Key::LeftArrow);
  key(vk::Up, Key::UpArrow);
  key(vk::Right, Key::RightArrow);
  key(vk::Down, Key::DownArrow);
  key(vk::Insert, Key::Insert);
  key(vk::Delete, Key::ForwardDelete);
  for (int d = 0; d <= 9; ++d) {
    // Num0..Num9 and Keypad0..Keypad9 are consecutive enumerators, so d = 4 gives Num0 + 4 = Num4
    // and Keypad0 + 4 = Keypad4.
    key(vk::digit(d), key_from_index(key_index(Key::Num0) + d));
    key(vk::numpad(d), key_from_index(key_index(Key::Keypad0) + d));
  }
  for (int i = 0; i < 26; ++i) key(static_cast<std::uint16_t>(vk::KeyA + i), key_from_index(key_index(Key::A) + i));
  key(vk::Multiply, Key::KeypadMultiply);
  key(vk::Add, Key::KeypadPlus);
  key(vk::Subtract, Key::KeypadMinus);
  key(vk::Decimal, Key::KeypadDecimal);
  key(vk::Divide, Key::KeypadDivide);
  // f runs 1..20 and maps to F1 + f - 1, e.g. f = 12 gives F12.
  for (int f = 1; f <= 20; ++f) key(vk::function(f), key_from_index(key_index(Key::F1) + f - 1));
  key(vk::NumLock, Key::NumLock);
  key(vk::Scroll, Key::ScrollLock);
  key(vk::Oem1, Key::Semicolon);
  key(vk::OemPlus, Key::Equal);
  key(vk::OemComma, Key::Comma);
  key(vk::OemMinus, Key::Minus);
  key(vk::OemPeriod, Key::Period);
  key(vk::Oem2, Key::Slash);
  key(vk::Oem3, Key::Grave);
  key(vk::Oem8, Key::Grave);
  key(vk::Oem4, Key::LeftBracket);
  key(vk::Oem5, Key::Backslash);
  key(vk::Oem6, Key::RightBracket);
  key(vk::Oem7, Key::Quote);
  key(vk::Oem102, Key::Section);
  return t;
}

constexpr std::array<Entry, 256> kTable = build();

}  // namespace

std::optional<KeyMeaning> translate_virtual_key(std::uint32_t vk_code, bool extended) {
  // Only the low 16 bits carry the code. Any code of 256 or above has no entry and gives nullopt.
  std::uint32_t code = vk_code & 0xFFFF;
  if (code >= kTable.size()) return std::nullopt;
  const Entry& e = kTable[code];
  if (e.modifier != 0) return KeyMeaning{Modifiers{e.modifier}, std::nullopt};
  if (e.key < 0) return std::nullopt;
  // Return with the extended flag is the keypad's Enter, so it becomes KeypadEnter instead of
  // Return.
  if (code == vk::Return && extended) return KeyMeaning{{}, Key::KeypadEnter};
  return KeyMeaning{{}, key_from_index(e.key)};
}

std::optional<MouseMeaning> translate_mouse(MouseMessage message, std::uint32_t mouse_data) {
  using enum MouseMessage;
  switch (message) {
    // Left and right buttons carry WhileModifierHeld, and the middle and X buttons carry Always;
    // what the condition means is left to the caller.
    case LeftDown: return MouseMeaning{Key::MouseLeft, true, MouseCondition::WhileModifierHeld};
    case LeftUp: return MouseMeaning{Key::MouseLeft, false, MouseCondition::WhileModifierHeld};
    case RightDown: return MouseMeaning{Key::MouseRight, true, MouseCondition::WhileModifierHeld};
    case RightUp: return MouseMeaning{Key::MouseRight, false, MouseCondition::WhileModifierHeld};
    case MiddleDown: return MouseMeaning{Key::MouseMiddle, true, MouseCondition::Always};
    case MiddleUp: return MouseMeaning{Key::MouseMiddle, false, MouseCondition::Always};
    case XDown:
    case XUp: {
      bool down = message == XDown;
      // The X button number sits in the high word of mouse_data. Any value other than kXButton1 or
      // kXButton2 is not recognised.
      switch (mouse_data >> 16) {
        case kXButton1: return MouseMeaning{Key::MouseX1, down, MouseCondition::Always};
        case kXButton2: return MouseMeaning{Key::MouseX2, down, MouseCondition::Always};
        default: return std::nullopt;
      }
    }
    default: return std::nullopt;
  }
}

}  // namespace tobrin_keys
