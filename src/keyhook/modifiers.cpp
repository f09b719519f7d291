/*
 * Turns modifier sets into display and diagnostic text, and decides whether held modifiers satisfy
 * a hotkey's. Both jobs walk the four left/right pairs in a shared table and treat FN on its own.
 */
#include "keyhook/modifiers.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tobrin_keys {
namespace {

struct Pair {
  Modifiers both;
  Modifiers left;
  Modifiers right;
  const char* name;
};

// Display order of the groups.
constexpr std::array<Pair, 4> kDisplayPairs{{
    {Modifiers::CTRL, Modifiers::CTRL_LEFT, Modifiers::CTRL_RIGHT, "Ctrl"},
    {Modifiers::OPT, Modifiers::OPT_LEFT, Modifiers::OPT_RIGHT, "Opt"},
    {Modifiers::SHIFT, Modifiers::SHIFT_LEFT, Modifiers::SHIFT_RIGHT, "Shift"},
    {Modifiers::CMD, Modifiers::CMD_LEFT, Modifiers::CMD_RIGHT, "Cmd"},
}};

}  // namespace

std::string modifiers_display(Modifiers modifiers) {
  std::string out;
  auto append = [&](const std::string& part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  for (const auto& p : kDisplayPairs) {
    // When both bits of a pair are set, the bare name is printed; with one bit only, a Left or
    // Right suffix is added, e.g. CTRL_LEFT alone gives "CtrlLeft".
    if (modifiers.contains(p.both)) {
      append(p.name);
    } else if (modifiers.contains(p.left)) {
      append(std::string(p.name) + "Left");
    } else if (modifiers.contains(p.right)) {
      append(std::string(p.name) + "Right");
    }
  }
  if (modifiers.contains(Modifiers::FN)) append("Fn");
  return out;
}

bool modifiers_match(Modifiers hotkey, Modifiers held) {
  for (const auto& p : kDisplayPairs) {
    // For each pair, if the hotkey names none of its bits, any held key of that pair fails the
    // match; otherwise at least one wanted bit must be held. E.g. hotkey CTRL (0x084) with held
    // CTRL_RIGHT (0x080) matches, but hotkey CTRL_LEFT with held CTRL_RIGHT does not.
    Modifiers wanted = hotkey & p.both;
    if (wanted.empty()) {
      if (held.intersects(p.both)) return false;
    } else if (!held.intersects(wanted)) {
      return false;
    }
  }
  return hotkey.contains(Modifiers::FN) == held.contains(Modifiers::FN);
}

std::string modifiers_debug(Modifiers modifiers) {
  static constexpr std::array<std::pair<Modifiers, const char*>, 9> kFlags{{
      {Modifiers::CMD_LEFT, "CMD_LEFT"},
      {Modifiers::SHIFT_LEFT, "SHIFT_LEFT"},
      {Modifiers::CTRL_LEFT, "CTRL_LEFT"},
      {Modifiers::OPT_LEFT, "OPT_LEFT"},
      {Modifiers::FN, "FN"},
      {Modifiers::CMD_RIGHT, "CMD_RIGHT"},
      {Modifiers::SHIFT_RIGHT, "SHIFT_RIGHT"},
      {Modifiers::CTRL_RIGHT, "CTRL_RIGHT"},
      {Modifiers::OPT_RIGHT, "OPT_RIGHT"},
  }};
  std::string names;
  // rest starts with every bit and loses each named flag, so whatever remains is printed in hex.
  // An empty set prints "0x0".
  std::uint32_t rest = modifiers.bits;
  for (const auto& [flag, name] : kFlags) {
    if (modifiers.contains(flag)) {
      if (!names.empty()) names += " | ";
      names += name;
      rest &= ~flag.bits;
    }
  }
  if (rest != 0 || names.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", rest);
    if (!names.empty()) names += " | ";
    names += hex;
  }
  return "Modifiers(" + names + ")";
}

}  // namespace tobrin_keys
