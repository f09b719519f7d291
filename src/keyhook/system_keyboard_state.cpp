/*
 * Tracks which virtual keys are down in a 256-bit set and derives, for each transition, the hook
 * message and flags a system would report.
 */
#include "keyhook/system_keyboard_state.h"

#include "keyhook/virtual_keys.h"

namespace tobrin_keys {

bool SystemKeyboardState::alt_down() const {
  return down_.test(vk::Menu) || down_.test(vk::LMenu) || down_.test(vk::RMenu);
}

bool SystemKeyboardState::ctrl_down() const {
  return down_.test(vk::Control) || down_.test(vk::LControl) || down_.test(vk::RControl);
}

SystemKeyboardState::Report SystemKeyboardState::transition(std::uint16_t vk_code, bool down, bool extended) {
  // Only the low byte indexes the set, so codes that differ only above bit 7 share one slot.
  std::uint8_t code = vk_code & 0xFF;
  bool alt_before = alt_down();
  down_.set(code, down);
  bool alt_after = alt_down();
  // A release counts as a system key when Alt was down for it (Alt's own release too).
  bool alt = down ? alt_after : alt_before;
  bool system = (alt && !ctrl_down()) || code == vk::function(10);
  // The Alt-down flag reflects the state after the transition, so Alt's own release already comes
  // without it.
  std::uint32_t flags = (extended ? kKeyFlagExtended : 0) | (alt_after ? kKeyFlagAltDown : 0) | (down ? 0 : kKeyFlagUp);
  KeyMessage message = down ? (system ? KeyMessage::SysKeyDown : KeyMessage::KeyDown)
                            : (system ? KeyMessage::SysKeyUp : KeyMessage::KeyUp);
  return {message, flags};
}

}  // namespace tobrin_keys
