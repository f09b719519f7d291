/*
 * Builds, once, a table holding each Key's enumerator name, display text and accepted parser
 * names, with row index equal to the Key's value. It also builds a map from every accepted name
 * back to its Key. The display, enumerator and name lookups all read these lazily built statics.
 */
#include "keyhook/key.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace tobrin_keys {
namespace {

struct KeyInfo {
  std::string enumerator;
  std::string display;
  std::vector<std::string> names;  // every name the parser accepts, lower case
};

// Rows are pushed in exactly the enumerator order of Key. Inserting or reordering a row would
// shift the names of every later key, because lookups index the table by key_index.
std::vector<KeyInfo> build_table() {
  std::vector<KeyInfo> t;
  t.reserve(kKeyCount);
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string upper(1, c);
    // c - 'A' + 'a' gives the lower-case letter, e.g. 'C' gives 'c'. Only the lower-case form is
    // stored because the lookup takes already lower-cased text.
    std::string lower(1, static_cast<char>(c - 'A' + 'a'));
    t.push_back({upper, upper, {lower}});
  }
  for (int d = 0; d <= 9; ++d) {
    std::string digit = std::to_string(d);
    // Digit rows accept both the bare digit and the "num" form, e.g. d = 3 gives enumerator
    // "Num3", display "3" and names "3" and "num3".
    t.push_back({"Num" + digit, digit, {digit, "num" + digit}});
  }
  for (int f = 1; f <= 20; ++f) {
    std::string n = std::to_string(f);
    t.push_back({"F" + n, "F" + n, {"f" + n}});
  }
  auto add = [&](std::string enumerator, std::string display, std::vector<std::string> names) {
    t.push_back({std::move(enumerator), std::move(display), std::move(names)});
  };
  add("Space", "Space", {"space"});
  add("Return", "Return", {"return", "enter"});
  add("Tab", "Tab", {"tab"});
  add("Escape", "Escape", {"escape", "esc"});
  // Key::Delete is the Backspace key, so "backspace" names it; "del" goes to ForwardDelete on the
  // next line.
  add("Delete", "Delete", {"delete", "backspace"});
  add("ForwardDelete", "ForwardDelete", {"forwarddelete", "del"});
  add("Insert", "Insert", {"insert", "ins"});
  add("Home", "Home", {"home"});
  add("End", "End", {"end"});
  add("PageUp", "PageUp", {"pageup"});
  add("PageDown", "PageDown", {"pagedown"});
  add("LeftArrow", "Left", {"left", "leftarrow"});
  add("RightArrow", "Right", {"right", "rightarrow"});
  add("UpArrow", "Up", {"up", "uparrow"});
  add("DownArrow", "Down", {"down", "downarrow"});
  add("Minus", "-", {"-", "minus"});
  add("Equal", "=", {"=", "equal", "equals"});
  add("LeftBracket", "[", {"[", "leftbracket"});
  add("RightBracket", "]", {"]", "rightbracket"});
  add("Backslash", "\\", {"\\", "backslash"});
  add("Semicolon", ";", {";", "semicolon"});
  add("Quote", "'", {"'", "quote"});
  add("Comma", ",", {",", "comma"});
  add("Period", ".", {".", "period"});
  add("Slash", "/", {"/", "slash"});
  add("Grave", "`", {"`", "grave", "backtick"});
  add("Section", "\u00A7", {"\u00A7", "section"});
  add("JisYen", "\u00A5", {"\u00A5", "yen", "jisyen"});
  add("JisUnderscore", "JisUnderscore", {"jisunderscore"});
  add("JisEisu", "Eisu", {"eisu", "jiseisu"});
  add("JisKana", "Kana", {"kana", "jiskana"});
  for (int d = 0; d <= 9; ++d) {
    std::string n = "Keypad" + std::to_string(d);
    add(n, n, {"keypad" + std::to_string(d)});
  }
  add("KeypadDecimal", "KeypadDecimal", {"keypaddecimal", "keypad."});
  add("KeypadMultiply", "KeypadMultiply", {"keypadmultiply", "keypad*"});
  add("KeypadPlus", "KeypadPlus", {"keypadplus"});
  add("KeypadClear", "KeypadClear", {"keypadclear"});
  add("KeypadDivide", "KeypadDivide", {"keypaddivide", "keypad/"});
  add("KeypadEnter", "KeypadEnter", {"keypadenter"});
  add("KeypadMinus", "KeypadMinus", {"keypadminus", "keypad-"});
  add("KeypadEquals", "KeypadEquals", {"keypadequals", "keypad="});
  add("KeypadComma", "KeypadComma", {"keypadcomma", "keypad,"});
  add("CapsLock", "CapsLock", {"capslock", "caps"});
  add("ScrollLock", "ScrollLock", {"scrolllock", "scroll"});
  add("NumLock", "NumLock", {"numlock"});
  add("MouseLeft", "MouseLeft", {"mouseleft", "mouse1", "lmb", "leftclick"});
  add("MouseRight", "MouseRight", {"mouseright", "mouse2", "rmb", "rightclick"});
  add("MouseMiddle", "MouseMiddle", {"mousemiddle", "mouse3", "mmb", "middleclick"});
  add("MouseX1", "MouseX1", {"mousex1", "mouse4", "xbutton1", "back"});
  add("MouseX2", "MouseX2", {"mousex2", "mouse5", "xbutton2", "forward"});
  return t;
}

const std::vector<KeyInfo>& table() {
  // As a function-local static, the table is built on first use, and the language runs that
  // initialisation once even when several threads call first.
  static const std::vector<KeyInfo> t = build_table();
  return t;
}

// The map's keys are string_views into the table's strings. This holds because the table is built
// first, is never modified, and as an earlier static is destroyed after the map.
const std::unordered_map<std::string_view, Key>& names() {
  static const std::unordered_map<std::string_view, Key> map = [] {
    std::unordered_map<std::string_view, Key> m;
    const auto& t = table();
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
      // emplace keeps the first entry for a repeated name, so a name listed under two keys
      // resolves to the earlier row.
      for (const auto& name : t[i].names) m.emplace(name, key_from_index(i));
    }
    return m;
  }();
  return map;
}

}  // namespace

// at() throws std::out_of_range for a Key value beyond the table's rows.
std::string_view key_display_name(Key key) { return table().at(key_index(key)).display; }

std::string_view key_enumerator_name(Key key) { return table().at(key_index(key)).enumerator; }

std::optional<Key> key_from_lowercase_name(std::string_view name) {
  const auto& m = names();
  auto it = m.find(name);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace tobrin_keys
