#pragma once
// The virtual-key code and extended flag that the system's low-level hook
// would report for an X keysym (the key's unshifted keysym).
#include <cstdint>

#include "keyhook/virtual_keys.h"

namespace tobrin_keys::x11 {

struct KeysymMapping {
  std::uint16_t vk = vk::NoMapping;  // when the keysym has no virtual-key code
  bool extended = false;
};

KeysymMapping map_keysym(unsigned long keysym);

// The navigation keysyms of the number pad, which give digits with Num Lock on.
bool is_keypad_navigation(unsigned long keysym);

}  // namespace tobrin_keys::x11
