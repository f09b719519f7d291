#pragma once
// What a virtual-key code or a mouse message stands for in hotkey terms.
#include <cstdint>
#include <optional>

#include "keyhook/input_source.h"
#include "keyhook/key.h"
#include "keyhook/modifiers.h"

namespace tobrin_keys {

// Exactly one of the two is set for a recognised code.
struct KeyMeaning {
  Modifiers modifier;      // the one bit of a modifier key
  std::optional<Key> key;  // a main key
};

// The code is the low 16 bits of the record's virtual-key code; `extended`
// tells the number pad's Enter from the main one. Unrecognised: nullopt.
std::optional<KeyMeaning> translate_virtual_key(std::uint32_t vk_code, bool extended);

enum class MouseCondition { Always, WhileModifierHeld };

struct MouseMeaning {
  Key button;
  bool is_down;
  MouseCondition condition;
};

// Moves, the wheel, double clicks and unknown X buttons: nullopt.
std::optional<MouseMeaning> translate_mouse(MouseMessage message, std::uint32_t mouse_data);

}  // namespace tobrin_keys
