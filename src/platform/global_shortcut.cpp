/*
 * Parses binding texts such as "ctrl+space" into a ServiceShortcut and turns one back into text. A
 * single static key table, built on first use, lists every key code in a fixed order together with
 * its lower-case names and aliases. Parsing tries each word as a modifier first and then looks it
 * up in that table. id() packs the modifier bits above the table index, and service_shortcut_codes
 * hands out the table's code list.
 */
#include "platform/global_shortcut.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>

namespace murmel::platform {
namespace {

// The cast to unsigned char keeps isspace defined for bytes above 127.
std::string_view trim(std::string_view text) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Expects an already lower-cased word; anything else, the empty word included, gives nullopt.
std::optional<std::uint32_t> modifier_of(const std::string& word) {
  static const std::unordered_map<std::string, std::uint32_t> table = {
      {"alt", kShortcutAlt},       {"option", kShortcutAlt},  {"ctrl", kShortcutControl},
      {"control", kShortcutControl}, {"shift", kShortcutShift}, {"cmd", kShortcutSuper},
      {"command", kShortcutSuper}, {"meta", kShortcutSuper},  {"super", kShortcutSuper},
      {"win", kShortcutSuper},     {"windows", kShortcutSuper},
  };
  auto it = table.find(word);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// The views in codes point either at string literals or into the static owned vector, so they stay
// valid for the program's lifetime.
struct KeyTable {
  std::vector<std::string_view> codes;                    // in a fixed order; the index is the key's number
  std::unordered_map<std::string, std::size_t> by_name;  // lower-case accepted name -> index
};

const KeyTable& key_table() {
  static const KeyTable table = [] {
    KeyTable t;
    static std::vector<std::string> owned;  // code names built at run time
    // 26 letters, 10 digits, 24 function keys and 10 numpad digits give 70 strings; reserving them
    // keeps push_back from moving strings whose views are already stored in codes.
    owned.reserve(26 + 10 + 24 + 10);
    // The lower-cased code and every alias map to the same index; emplace keeps the first index
    // for a name, so a repeated name never overrides an earlier key. Example: "KeyA" is index 0,
    // reachable as "keya" or "a".
    auto add = [&t](std::string_view code, std::initializer_list<std::string_view> names) {
      std::size_t index = t.codes.size();
      t.codes.push_back(code);
      t.by_name.emplace(lower(code), index);
      for (auto name : names) t.by_name.emplace(std::string(name), index);
    };
    for (char c = 'A'; c <= 'Z'; ++c) {
      owned.push_back(std::string("Key") + c);
      std::string single(1, static_cast<char>(std::tolower(c)));
      add(owned.back(), {single});
    }
    for (char c = '0'; c <= '9'; ++c) {
      owned.push_back(std::string("Digit") + c);
      std::string single(1, c);
      add(owned.back(), {single});
    }
    for (int n = 1; n <= 24; ++n) {
      owned.push_back("F" + std::to_string(n));
      add(owned.back(), {});
    }
    // Letters take indices 0–25, digits 26–35 and F1–F24 36–59, so Numpad0–Numpad9 become 60–69
    // and "num5" maps to 65.
    for (int n = 0; n <= 9; ++n) {
      owned.push_back("Numpad" + std::to_string(n));
      std::string alias = "num" + std::to_string(n);
      add(owned.back(), {alias});
    }
    // The named keys follow from index 70 on, Space first.
    add("Space", {});
    add("Enter", {"return"});
    add("Tab", {});
    add("Escape", {"esc"});
    add("Backspace", {});
    add("Delete", {"del"});
    add("Insert", {});
    add("Home", {});
    add("End", {});
    add("PageUp", {});
    add("PageDown", {});
    add("ArrowUp", {"up"});
    add("ArrowDown", {"down"});
    add("ArrowLeft", {"left"});
    add("ArrowRight", {"right"});
    add("Minus", {"-"});
    add("Equal", {"="});
    add("Comma", {","});
    add("Period", {"."});
    add("Slash", {"/"});
    add("Backslash", {"\\"});
    add("Semicolon", {";"});
    add("Quote", {"'"});
    add("Backquote", {"`"});
    add("BracketLeft", {"["});
    add("BracketRight", {"]"});
    add("CapsLock", {});
    add("NumLock", {});
    add("ScrollLock", {});
    add("PrintScreen", {});
    add("Pause", {});
    add("NumpadAdd", {});
    add("NumpadSubtract", {});
    add("NumpadMultiply", {});
    add("NumpadDivide", {});
    add("NumpadDecimal", {});
    add("NumpadEnter", {});
    return t;
  }();
  return table;
}

}  // namespace

// Finds the key by looking up the lower-cased code again, with 0xFFFF for a code the table lacks.
// Example: control+Space gives 0x2 << 16 | 70 = 131142.
std::uint32_t ServiceShortcut::id() const {
  const auto& table = key_table();
  auto it = table.by_name.find(lower(code));
  std::uint32_t key = it == table.by_name.end() ? 0xFFFF : static_cast<std::uint32_t>(it->second);
  return modifiers << 16 | key;
}

// Splits at every '+' and trims and lower-cases each piece. Repeated modifiers are simply ORed
// together. An empty piece, as in "ctrl+", is reported as an unrecognized key. An unknown word
// fails before any check for a second main key.
util::Result<ServiceShortcut> parse_service_shortcut(std::string_view text) {
  ServiceShortcut shortcut;
  std::optional<std::size_t> key;
  const auto& table = key_table();
  std::string_view rest = text;
  while (true) {
    auto plus = rest.find('+');
    std::string word = lower(trim(rest.substr(0, plus)));
    if (auto modifier = modifier_of(word)) {
      shortcut.modifiers |= *modifier;
    } else {
      auto it = table.by_name.find(word);
      if (it == table.by_name.end()) return util::fail("Couldn't recognize \"" + word + "\" as a key");
      if (key) return util::fail("More than one main key in \"" + std::string(text) + "\"");
      key = it->second;
    }
    // The last piece is the one with no '+' after it.
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  if (!key) return util::fail("No main key in \"" + std::string(text) + "\"");
  // Stores the canonical code name, so "ctrl+return" yields the code "Enter".
  shortcut.code = std::string(table.codes[*key]);
  return shortcut;
}

// The order is fixed whatever the order of the input words: Shift and Control with KeyA give
// "shift+control+KeyA".
std::string service_shortcut_text(const ServiceShortcut& shortcut) {
  std::string out;
  if (shortcut.modifiers & kShortcutShift) out += "shift+";
  if (shortcut.modifiers & kShortcutControl) out += "control+";
  if (shortcut.modifiers & kShortcutAlt) out += "alt+";
  if (shortcut.modifiers & kShortcutSuper) out += "super+";
  return out + shortcut.code;
}

// Listed in index order, the same order id() uses.
const std::vector<std::string_view>& service_shortcut_codes() { return key_table().codes; }

}  // namespace murmel::platform
