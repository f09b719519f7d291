#pragma once
// Modifiers: the set of modifier keys, one bit per physical key.
//
// In a hotkey both bits of a pair mean "either side" and a single bit means
// that side only; in the value the listener reports, every set bit is one key
// that is down.
#include <cstdint>
#include <string>

namespace tobrin_keys {

struct Modifiers {
  std::uint32_t bits = 0;

  static constexpr std::uint32_t kMask = 0x1FF;

  constexpr bool empty() const { return bits == 0; }
  constexpr bool contains(Modifiers other) const { return (bits & other.bits) == other.bits; }
  constexpr bool intersects(Modifiers other) const { return (bits & other.bits) != 0; }

  friend constexpr Modifiers operator|(Modifiers a, Modifiers b) { return {a.bits | b.bits}; }
  friend constexpr Modifiers operator&(Modifiers a, Modifiers b) { return {a.bits & b.bits}; }
  friend constexpr Modifiers operator~(Modifiers a) { return {~a.bits & kMask}; }
  constexpr Modifiers& operator|=(Modifiers other) { bits |= other.bits; return *this; }
  constexpr Modifiers& operator&=(Modifiers other) { bits &= other.bits; return *this; }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;

  static const Modifiers CMD_LEFT;
  static const Modifiers SHIFT_LEFT;
  static const Modifiers CTRL_LEFT;
  static const Modifiers OPT_LEFT;
  static const Modifiers FN;
  static const Modifiers CMD_RIGHT;
  static const Modifiers SHIFT_RIGHT;
  static const Modifiers CTRL_RIGHT;
  static const Modifiers OPT_RIGHT;
  static const Modifiers CMD;
  static const Modifiers SHIFT;
  static const Modifiers CTRL;
  static const Modifiers OPT;
};

inline constexpr Modifiers Modifiers::CMD_LEFT{0x001};
inline constexpr Modifiers Modifiers::SHIFT_LEFT{0x002};
inline constexpr Modifiers Modifiers::CTRL_LEFT{0x004};
inline constexpr Modifiers Modifiers::OPT_LEFT{0x008};
inline constexpr Modifiers Modifiers::FN{0x010};
inline constexpr Modifiers Modifiers::CMD_RIGHT{0x020};
inline constexpr Modifiers Modifiers::SHIFT_RIGHT{0x040};
inline constexpr Modifiers Modifiers::CTRL_RIGHT{0x080};
inline constexpr Modifiers Modifiers::OPT_RIGHT{0x100};
inline constexpr Modifiers Modifiers::CMD{0x021};
inline constexpr Modifiers Modifiers::SHIFT{0x042};
inline constexpr Modifiers Modifiers::CTRL{0x084};
inline constexpr Modifiers Modifiers::OPT{0x108};

// "Ctrl", "OptLeft", ... joined with "+", in the order Ctrl, Opt, Shift, Cmd,
// then "Fn"; the empty text for no modifiers.
std::string modifiers_display(Modifiers modifiers);

// Whether the held modifiers `held` satisfy the hotkey modifiers `hotkey`:
// every pair the hotkey names has a matching key down, no key of a pair it
// does not name is down, and FN agrees.
bool modifiers_match(Modifiers hotkey, Modifiers held);

// Diagnostic form: "Modifiers(CTRL_LEFT | SHIFT_RIGHT)", "Modifiers(0x0)";
// bits outside the nine flags are written as "0x" and lower-case hex.
std::string modifiers_debug(Modifiers modifiers);

}  // namespace tobrin_keys
