#pragma once
// GlobalShortcut: system-wide key combinations that reach the program
// wherever the keyboard focus is, with a callback for each press and each
// release. The service holds the combination for itself (other applications
// do not get its keys) and refuses one that another program already holds.
//
// Combinations are given in the service's own form, a ServiceShortcut, made
// from a binding text ("ctrl+space") by parse_service_shortcut; its text form
// is service_shortcut_text ("control+Space").
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

// Modifier bits of a ServiceShortcut.
inline constexpr std::uint32_t kShortcutShift = 0x1;
inline constexpr std::uint32_t kShortcutControl = 0x2;
inline constexpr std::uint32_t kShortcutAlt = 0x4;
inline constexpr std::uint32_t kShortcutSuper = 0x8;

struct ServiceShortcut {
  std::uint32_t modifiers = 0;  // kShortcut* bits
  std::string code;             // the key's code name: "Space", "KeyA", "Digit1", "F5", "Escape"

  // Derived from modifiers and code; equal shortcuts have equal ids.
  std::uint32_t id() const;

  friend bool operator==(const ServiceShortcut&, const ServiceShortcut&) = default;
};

// Reads a binding text: words joined by "+", each trimmed and compared
// without case. Modifier words: alt, option (Alt); ctrl, control (Control);
// shift (Shift); cmd, command, meta, super, win, windows (Super). Exactly one
// other word must name the main key. Fails with a text naming the problem.
util::Result<ServiceShortcut> parse_service_shortcut(std::string_view text);

// "shift+", "control+", "alt+", "super+" for the modifiers present, in this
// order, then the code name: "control+Space".
std::string service_shortcut_text(const ServiceShortcut& shortcut);

// Every code name the parser can produce, for the implementations' key tables.
const std::vector<std::string_view>& service_shortcut_codes();

enum class ShortcutState { Pressed, Released };

class GlobalShortcut {
 public:
  // Called on the service's own thread, once per real press and once per
  // release (a held key's auto-repeat gives no further presses).
  using Handler = std::function<void(const ServiceShortcut& shortcut, ShortcutState state)>;

  virtual ~GlobalShortcut() = default;

  // Whether this desktop session offers global shortcuts at all; `reason`
  // says why not.
  struct Availability {
    bool available = true;
    std::string reason;
  };
  virtual Availability availability() const = 0;

  // Takes the combination for the program. Fails when it is registered here
  // already, when another program holds it, or when the service cannot run;
  // the text says which.
  virtual util::Status register_shortcut(const ServiceShortcut& shortcut, Handler handler) = 0;
  // Releases it; fails for a combination not registered here.
  virtual util::Status unregister(const ServiceShortcut& shortcut) = 0;
  virtual bool is_registered(const ServiceShortcut& shortcut) const = 0;
};

}  // namespace murmel::platform
