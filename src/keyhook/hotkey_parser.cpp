/*
 * Parses text such as "Ctrl+Shift+Space" into a Hotkey. It trims Unicode white space, splits on
 * '+', trims each piece and lowercases it in the ICU root locale. Each piece is then looked up
 * first as a modifier name, whose bits are ORed in, and then as a key name, of which at most one
 * is allowed. Empty pieces are skipped, so "Ctrl+" gives a modifier-only hotkey.
 */
#include "keyhook/hotkey_parser.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tobrin_keys {
namespace {

// U8_NEXT and U8_PREV yield a negative value for ill-formed bytes, which the c >= 0 test treats as
// non-space.
bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Strips Unicode white space from both ends; invalid UTF-8 is never space.
std::string_view trim(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    // Advances next past one code point, so multi-byte spaces are stepped over whole.
    U8_NEXT(s, next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    // Steps prev back one code point, never below begin, e.g. " Ctrl\t" trims to "Ctrl".
    U8_PREV(s, begin, prev, c);
    if (!is_white_space(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string lower_case(std::string_view text) {
  std::string out;
  // The root locale keeps the result independent of the process locale, e.g. "CTRL" gives "ctrl".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

const std::unordered_map<std::string_view, Modifiers>& modifier_names() {
  // Built once on first use; the string_view keys point at literals, so they stay valid.
  static const std::unordered_map<std::string_view, Modifiers> names = [] {
    std::unordered_map<std::string_view, Modifiers> m;
    auto add = [&](Modifiers bits, std::initializer_list<std::string_view> list) {
      for (auto name : list) m.emplace(name, bits);
    };
    add(Modifiers::CTRL, {"ctrl", "control"});
    add(Modifiers::CTRL_LEFT, {"lctrl", "lcontrol", "ctrlleft", "controlleft", "ctrl_left", "control_left"});
    add(Modifiers::CTRL_RIGHT,
        {"rctrl", "rcontrol", "ctrlright", "controlright", "ctrl_right", "control_right"});
    add(Modifiers::SHIFT, {"shift"});
    add(Modifiers::SHIFT_LEFT, {"lshift", "shiftleft", "shift_left"});
    add(Modifiers::SHIFT_RIGHT, {"rshift", "shiftright", "shift_right"});
    add(Modifiers::OPT, {"alt", "opt", "option"});
    add(Modifiers::OPT_LEFT, {"lalt", "lopt", "loption", "altleft", "optleft", "optionleft", "alt_left",
                              "opt_left", "option_left"});
    add(Modifiers::OPT_RIGHT, {"ralt", "ropt", "roption", "altright", "optright", "optionright",
                               "alt_right", "opt_right", "option_right", "altgr"});
    add(Modifiers::CMD, {"cmd", "command", "meta", "super", "win", "windows"});
    add(Modifiers::CMD_LEFT,
        {"lcmd", "lcommand", "cmdleft", "commandleft", "metaleft", "superleft", "winleft", "windowsleft",
         "cmd_left", "command_left", "meta_left", "super_left", "win_left", "windows_left"});
    add(Modifiers::CMD_RIGHT,
        {"rcmd", "rcommand", "cmdright", "commandright", "metaright", "superright", "winright",
         "windowsright", "cmd_right", "command_right", "meta_right", "super_right", "win_right",
         "windows_right"});
    add(Modifiers::FN, {"fn", "function"});
    return m;
  }();
  return names;
}

}  // namespace

Expected<Hotkey, HotkeyError> parse_hotkey(std::string_view text) {
  text = trim(text);
  if (text.empty()) return unexpected(HotkeyError::empty_hotkey());

  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    std::size_t plus = text.find('+', start);
    // For the last piece plus is npos, and substr takes the rest; "Ctrl + Space" gives "Ctrl" and
    // "Space".
    pieces.push_back(trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  Hotkey hotkey;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    std::string lower = lower_case(piece);
    const auto& mods = modifier_names();
    // Modifiers are checked before keys, and repeating one ORs in the same bits, so "Ctrl+Ctrl+A"
    // is Ctrl+A.
    if (auto it = mods.find(lower); it != mods.end()) {
      hotkey.modifiers |= it->second;
      continue;
    }
    // A second non-modifier piece is rejected before its name is looked up, e.g. "A+B" reports
    // 'B'.
    if (hotkey.key) {
      return unexpected(HotkeyError::invalid_format("Multiple keys specified: already have a key, found '" +
                                                    std::string(piece) + "'"));
    }
    auto key = key_from_lowercase_name(lower);
    // The error keeps the piece's original case, e.g. "Foo".
    if (!key) return unexpected(HotkeyError::unknown_key(std::string(piece)));
    hotkey.key = key;
  }
  // Reached when every piece is empty, e.g. "+" or " + ".
  if (hotkey.modifiers.empty() && !hotkey.key) return unexpected(HotkeyError::empty_hotkey());
  return hotkey;
}

}  // namespace tobrin_keys
