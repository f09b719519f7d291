#pragma once
// SystemKeyboardState: the message and flags with which the system reports a
// key transition to a low-level keyboard hook. Keys pressed while Alt is down
// (and Ctrl is not) come as system keys, as does F10; the Alt-down and up
// flags follow the keys held. Sources that do not get these from a system
// (X11, the test doubles) keep one of these per stream of input.
#include <bitset>
#include <cstdint>

#include "keyhook/input_source.h"

namespace tobrin_keys {

class SystemKeyboardState {
 public:
  struct Report {
    KeyMessage message;
    std::uint32_t flags;  // kKeyFlagExtended, kKeyFlagAltDown, kKeyFlagUp
  };

  Report transition(std::uint16_t vk_code, bool down, bool extended);

  bool is_down(std::uint16_t vk_code) const { return down_.test(vk_code & 0xFF); }

 private:
  bool alt_down() const;
  bool ctrl_down() const;

  std::bitset<256> down_;
};

}  // namespace tobrin_keys
