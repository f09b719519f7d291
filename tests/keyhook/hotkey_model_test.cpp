// Hotkey text syntax, display texts and modifier matching.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "keyhook/hotkey.h"
#include "keyhook/hotkey_error.h"
#include "keyhook/hotkey_parser.h"

namespace tobrin_keys {
namespace {

using M = Modifiers;

// One expected row per key: the key, its exact display text, and every lower-case name the parser
// must accept. Rows are kept in key_index order, so a row's position in the vector is the index
// the key must have.
struct KeyRow {
  Key key;
  std::string display;
  std::vector<std::string> names;
};

// Written out by hand (not derived from the package's table) so that a wrong
// entry there shows up here.
std::vector<KeyRow> all_keys() {
  // The index layout this builds is letters 0–25, digits 26–35, F1–F20 36–55, the named block
  // 56–86, Keypad0–9 87–96 and the rest 97–113, which makes 114 rows.
  std::vector<KeyRow> rows;
  for (int i = 0; i < 26; ++i) {
    char upper = static_cast<char>('A' + i);
    // Letters accept only their lower-case letter as a name, while the display is upper case. For
    // example, i = 2 gives display "C" and name "c".
    rows.push_back({key_from_index(i), std::string(1, upper), {std::string(1, static_cast<char>('a' + i))}});
  }
  for (int d = 0; d <= 9; ++d) {
    // Each digit key answers to both the bare digit and "num" plus the digit, so "7" and "num7"
    // both parse to the key at index 26 + 7 = 33.
    rows.push_back({key_from_index(26 + d), std::to_string(d), {std::to_string(d), "num" + std::to_string(d)}});
  }
  // f runs from 1 to 20, so 35 + f puts F1 at 36, right after the last digit at 35.
  for (int f = 1; f <= 20; ++f) rows.push_back({key_from_index(35 + f), "F" + std::to_string(f), {"f" + std::to_string(f)}});
  // Display texts differ from the enum names in places: LeftArrow shows as "Left" and JisEisu as
  // "Eisu". Punctuation keys list their own character as one of their names.
  std::vector<KeyRow> named = {
      {Key::Space, "Space", {"space"}},
      {Key::Return, "Return", {"return", "enter"}},
      {Key::Tab, "Tab", {"tab"}},
      {Key::Escape, "Escape", {"escape", "esc"}},
      {Key::Delete, "Delete", {"delete", "backspace"}},
      {Key::ForwardDelete, "ForwardDelete", {"forwarddelete", "del"}},
      {Key::Insert, "Insert", {"insert", "ins"}},
      {Key::Home, "Home", {"home"}},
      {Key::End, "End", {"end"}},
      {Key::PageUp, "PageUp", {"pageup"}},
      {Key::PageDown, "PageDown", {"pagedown"}},
      {Key::LeftArrow, "Left", {"left", "leftarrow"}},
      {Key::RightArrow, "Right", {"right", "rightarrow"}},
      {Key::UpArrow, "Up", {"up", "uparrow"}},
      {Key::DownArrow, "Down", {"down", "downarrow"}},
      {Key::Minus, "-", {"-", "minus"}},
      {Key::Equal, "=", {"=", "equal", "equals"}},
      {Key::LeftBracket, "[", {"[", "leftbracket"}},
      {Key::RightBracket, "]", {"]", "rightbracket"}},
      {Key::Backslash, "\\", {"\\", "backslash"}},
      {Key::Semicolon, ";", {";", "semicolon"}},
      {Key::Quote, "'", {"'", "quote"}},
      {Key::Comma, ",", {",", "comma"}},
      {Key::Period, ".", {".", "period"}},
      {Key::Slash, "/", {"/", "slash"}},
      {Key::Grave, "`", {"`", "grave", "backtick"}},
      {Key::Section, "\u00A7", {"\u00A7", "section"}},
      {Key::JisYen, "\u00A5", {"\u00A5", "yen", "jisyen"}},
      {Key::JisUnderscore, "JisUnderscore", {"jisunderscore"}},
      {Key::JisEisu, "Eisu", {"eisu", "jiseisu"}},
      {Key::JisKana, "Kana", {"kana", "jiskana"}},
  };
  rows.insert(rows.end(), named.begin(), named.end());
  for (int d = 0; d <= 9; ++d) {
    // The keypad digits start at 87 because the 31 named rows above fill 56 through 86.
    rows.push_back({key_from_index(87 + d), "Keypad" + std::to_string(d), {"keypad" + std::to_string(d)}});
  }
  std::vector<KeyRow> rest = {
      {Key::KeypadDecimal, "KeypadDecimal", {"keypaddecimal", "keypad."}},
      {Key::KeypadMultiply, "KeypadMultiply", {"keypadmultiply", "keypad*"}},
      {Key::KeypadPlus, "KeypadPlus", {"keypadplus"}},
      {Key::KeypadClear, "KeypadClear", {"keypadclear"}},
      {Key::KeypadDivide, "KeypadDivide", {"keypaddivide", "keypad/"}},
      {Key::KeypadEnter, "KeypadEnter", {"keypadenter"}},
      {Key::KeypadMinus, "KeypadMinus", {"keypadminus", "keypad-"}},
      {Key::KeypadEquals, "KeypadEquals", {"keypadequals", "keypad="}},
      {Key::KeypadComma, "KeypadComma", {"keypadcomma", "keypad,"}},
      {Key::CapsLock, "CapsLock", {"capslock", "caps"}},
      {Key::ScrollLock, "ScrollLock", {"scrolllock", "scroll"}},
      {Key::NumLock, "NumLock", {"numlock"}},
      {Key::MouseLeft, "MouseLeft", {"mouseleft", "mouse1", "lmb", "leftclick"}},
      {Key::MouseRight, "MouseRight", {"mouseright", "mouse2", "rmb", "rightclick"}},
      {Key::MouseMiddle, "MouseMiddle", {"mousemiddle", "mouse3", "mmb", "middleclick"}},
      {Key::MouseX1, "MouseX1", {"mousex1", "mouse4", "xbutton1", "back"}},
      {Key::MouseX2, "MouseX2", {"mousex2", "mouse5", "xbutton2", "forward"}},
  };
  // These 17 rows fill 97 through 113, giving the 114 rows the first test checks.
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Only ASCII a–z change. Non-ASCII bytes such as the UTF-8 of the section sign are left alone, as
// are punctuation names.
std::string upper_ascii(std::string s) {
  for (auto& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Folds success and failure into one comparable string. A parse that unexpectedly succeeds yields
// "parsed: " plus its display text, so the mismatch shows up in the assertion instead of an error
// being read from a successful result.
std::string parse_error(const std::string& text) {
  auto parsed = parse_hotkey(text);
  if (parsed) return "parsed: " + hotkey_display(parsed.value());
  return hotkey_error_display(parsed.error());
}

TEST(HotkeyKeys, EveryKeyHasItsValueDisplayTextAndNames) {
  auto rows = all_keys();
  // Guards the indexing below: a lost or extra row in the hand-written table would shift every
  // later index check.
  ASSERT_EQ(rows.size(), 114u);
  for (int i = 0; i < 114; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    SCOPED_TRACE(row.display);
    // Comparing the table position with key_index pins the enum order, not just the set of keys.
    EXPECT_EQ(key_index(row.key), i);
    EXPECT_EQ(key_display_name(row.key), row.display);
    for (const auto& name : row.names) {
      // Each name is tried as written, ASCII upper-cased, and with a leading space and a trailing
      // tab. This covers case-insensitive lookup and trimming of each piece. A bare key name must
      // yield no modifiers.
      for (const auto& written : {name, upper_ascii(name), " " + name + "\t"}) {
        auto parsed = parse_hotkey(written);
        ASSERT_TRUE(parsed) << written;
        EXPECT_EQ(parsed.value(), (Hotkey{{}, row.key})) << written;
      }
    }
    // The display text, as written and lower-cased, names the key.
    auto shown = parse_hotkey(row.display);
    ASSERT_TRUE(shown);
    // Display texts such as "C" or "ForwardDelete" are not themselves in the lower-case name
    // lists, so this passes only through case-insensitive lookup.
    EXPECT_EQ(shown.value().key, row.key);
  }
}

// These are near misses that must all fail the lookup: function keys outside 1–20, digit and
// keypad numbers past 9, spaced or abbreviated names, modifier-like words absent from the modifier
// table, a bare "keypad", a sixth mouse button, a suffixed name, a non-ASCII letter with no key,
// and "plus", which exists only inside "keypadplus".
TEST(HotkeyKeys, NoOtherTextNamesAKey) {
  for (const char* text : {"F21", "f0", "num10", "keypad10", "page up", "pgup", "lwin", "lsuper", "leftctrl",
                           "keypad", "mouse6", "enter2", "\u00E7", "plus"}) {
    // The message echoes the text exactly as given.
    EXPECT_EQ(parse_error(text), std::string("Unknown key: ") + text);
  }
}

TEST(HotkeyKeys, FullUnicodeLowerCasingAppliesBeforeTheLookup) {
  // KELVIN SIGN lower-cases to the ASCII letter k.
  auto parsed = parse_hotkey("ctrl+\u212A");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed.value(), (Hotkey{M::CTRL, Key::K}));
  // Unicode white space around pieces is removed (no-break space, ideographic space).
  auto spaced = parse_hotkey("\u00A0ctrl\u3000+ space\u2003");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced.value(), (Hotkey{M::CTRL, Key::Space}));
}

// Each name is parsed both with a key after it and on its own. On its own, it gives a
// modifier-only hotkey with no key.
TEST(HotkeyModifiers, EveryModifierNameAddsItsBits) {
  struct Row {
    M bits;
    std::vector<std::string> names;
  };
  // The generic names map to both side bits at once (DebugForms prints CTRL as CTRL_LEFT |
  // CTRL_RIGHT). The left and right names each set one side, and "altgr" is one more right-Opt
  // name.
  std::vector<Row> rows = {
      {M::CTRL, {"ctrl", "control"}},
      {M::CTRL_LEFT, {"lctrl", "lcontrol", "ctrlleft", "controlleft", "ctrl_left", "control_left"}},
      {M::CTRL_RIGHT, {"rctrl", "rcontrol", "ctrlright", "controlright", "ctrl_right", "control_right"}},
      {M::SHIFT, {"shift"}},
      {M::SHIFT_LEFT, {"lshift", "shiftleft", "shift_left"}},
      {M::SHIFT_RIGHT, {"rshift", "shiftright", "shift_right"}},
      {M::OPT, {"alt", "opt", "option"}},
      {M::OPT_LEFT,
       {"lalt", "lopt", "loption", "altleft", "optleft", "optionleft", "alt_left", "opt_left", "option_left"}},
      {M::OPT_RIGHT, {"ralt", "ropt", "roption", "altright", "optright", "optionright", "alt_right",
                      "opt_right", "option_right", "altgr"}},
      {M::CMD, {"cmd", "command", "meta", "super", "win", "windows"}},
      {M::CMD_LEFT, {"lcmd", "lcommand", "cmdleft", "commandleft", "metaleft", "superleft", "winleft",
                     "windowsleft", "cmd_left", "command_left", "meta_left", "super_left", "win_left",
                     "windows_left"}},
      {M::CMD_RIGHT, {"rcmd", "rcommand", "cmdright", "commandright", "metaright", "superright", "winright",
                      "windowsright", "cmd_right", "command_right", "meta_right", "super_right", "win_right",
                      "windows_right"}},
      {M::FN, {"fn", "function"}},
  };
  for (const auto& row : rows) {
    for (const auto& name : row.names) {
      // Every name here is ASCII, so ASCII upper-casing reaches every letter.
      for (const auto& written : {name, upper_ascii(name)}) {
        auto parsed = parse_hotkey(written + "+a");
        ASSERT_TRUE(parsed) << written;
        EXPECT_EQ(parsed.value(), (Hotkey{row.bits, Key::A})) << written;
        auto alone = parse_hotkey(written);
        ASSERT_TRUE(alone) << written;
        EXPECT_EQ(alone.value(), (Hotkey{row.bits, std::nullopt})) << written;
      }
    }
  }
}

TEST(HotkeyParser, AcceptedTexts) {
  struct Row {
    const char* text;
    Hotkey expected;
  };
  // The rows show that piece order does not matter and a repeated modifier is harmless. Empty
  // pieces from stray '+' are dropped, and both Ctrl sides together equal the generic CTRL.
  const Row rows[] = {
      {"ctrl+space", {M::CTRL, Key::Space}},
      {"Ctrl + Space", {M::CTRL, Key::Space}},
      {"CONTROL+SPACE", {M::CTRL, Key::Space}},
      {"space+ctrl", {M::CTRL, Key::Space}},
      {"lctrl+rctrl", {M::CTRL, std::nullopt}},
      {"ctrl_left", {M::CTRL_LEFT, std::nullopt}},
      {"ctrl+shift", {M::CTRL | M::SHIFT, std::nullopt}},
      {"fn", {M::FN, std::nullopt}},
      {"altgr", {M::OPT_RIGHT, std::nullopt}},
      {"ctrl+a+ctrl", {M::CTRL, Key::A}},
      {"ctrl+", {M::CTRL, std::nullopt}},
      {"+a", {{}, Key::A}},
      {"ctrl++a", {M::CTRL, Key::A}},
      {"keypadplus", {{}, Key::KeypadPlus}},
      {"shift_left+super_left+f1", {M::SHIFT_LEFT | M::CMD_LEFT, Key::F1}},
      {"cmd+alt+space", {M::CMD | M::OPT, Key::Space}},
      {"ctrl_right+mouseleft", {M::CTRL_RIGHT, Key::MouseLeft}},
      {"  alt_right + a  ", {M::OPT_RIGHT, Key::A}},
  };
  for (const auto& row : rows) {
    auto parsed = parse_hotkey(row.text);
    // gtest evaluates the streamed message only when the assertion fails, so parsed.error() is
    // read only after a failed parse.
    ASSERT_TRUE(parsed) << row.text << ": " << hotkey_error_display(parsed.error());
    EXPECT_EQ(parsed.value(), row.expected) << row.text;
  }
}

TEST(HotkeyParser, RejectedTextsWithTheirMessages) {
  // Any text whose pieces are all empty after trimming gives this one message.
  const std::string empty = "Hotkey cannot be empty (must have at least a key or modifiers)";
  struct Row {
    const char* text;
    std::string message;
  };
  // When a text has several faults, the first failing piece decides the message. "Foo+a+b" stops
  // at the unknown Foo before any second key is seen, and "keypad+" drops the empty trailing piece
  // and reports "keypad". Quoted pieces are trimmed but keep their case, as 'Tab' shows.
  const Row rows[] = {
      {"", empty},
      {"   \t\n", empty},
      {"+", empty},
      {" + ", empty},
      {"++", empty},
      {"a+b", "Invalid hotkey format: Multiple keys specified: already have a key, found 'b'"},
      // The second-key test comes before the name lookup.
      {"A+foo", "Invalid hotkey format: Multiple keys specified: already have a key, found 'foo'"},
      {"ctrl+Space+ Tab ", "Invalid hotkey format: Multiple keys specified: already have a key, found 'Tab'"},
      {"ctrl+Foo", "Unknown key: Foo"},
      {"ctrl+page up", "Unknown key: page up"},
      {"F21", "Unknown key: F21"},
      {"keypad+", "Unknown key: keypad"},
      {"lwin+a", "Unknown key: lwin"},
      {"Foo+a+b", "Unknown key: Foo"},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_error(row.text), row.message) << '"' << row.text << '"';
}

TEST(HotkeyDisplay, ModifiersAndHotkeys) {
  struct Row {
    Hotkey hotkey;
    const char* display;
  };
  // In every row, modifiers print in the order Ctrl, Opt, Shift, Cmd, Fn, whatever bits were
  // combined. A one-sided modifier gets a Left or Right suffix, and the key's display name comes
  // last.
  const Row rows[] = {
      {{}, "(none)"},
      {{{}, Key::Space}, "Space"},
      {{M::CTRL_LEFT | M::SHIFT, std::nullopt}, "CtrlLeft+Shift"},
      {{M::CMD | M::OPT, Key::Space}, "Opt+Cmd+Space"},
      {{M::CTRL_LEFT | M::SHIFT, Key::F1}, "CtrlLeft+Shift+F1"},
      {{M::CTRL_RIGHT | M::OPT_RIGHT | M::SHIFT_RIGHT | M::CMD_RIGHT | M::FN, Key::LeftArrow},
       "CtrlRight+OptRight+ShiftRight+CmdRight+Fn+Left"},
      {{M::FN | M::CMD_LEFT, Key::Backslash}, "CmdLeft+Fn+\\"},
  };
  for (const auto& row : rows) EXPECT_EQ(hotkey_display(row.hotkey), row.display);
  // The empty hotkey prints "(none)", but an empty modifier set prints nothing at all.
  EXPECT_EQ(modifiers_display({}), "");
}

TEST(HotkeyDisplay, DisplayTextParsesBackToTheSameHotkey) {
  // The sets mix generic, one-sided and Fn bits, so the round trip passes through every kind of
  // modifier name.
  const M modifier_sets[] = {{},
                             M::CTRL,
                             M::CTRL_LEFT | M::SHIFT_RIGHT,
                             M::OPT | M::CMD_LEFT | M::FN,
                             M::CTRL | M::OPT | M::SHIFT | M::CMD,
                             M::OPT_RIGHT | M::CMD_RIGHT | M::SHIFT_LEFT | M::CTRL_RIGHT};
  for (M mods : modifier_sets) {
    // The modifier-only hotkey is skipped for the empty set: it displays as "(none)", which is no
    // name in the key tables.
    if (!mods.empty()) {
      Hotkey only{mods, std::nullopt};
      auto parsed = parse_hotkey(hotkey_display(only));
      ASSERT_TRUE(parsed) << hotkey_display(only);
      EXPECT_EQ(parsed.value(), only);
    }
    // Every key is tried under every set, so each key's display name must parse back to that same
    // key.
    for (int i = 0; i < kKeyCount; ++i) {
      Hotkey hotkey{mods, key_from_index(i)};
      auto parsed = parse_hotkey(hotkey_display(hotkey));
      ASSERT_TRUE(parsed) << hotkey_display(hotkey);
      EXPECT_EQ(parsed.value(), hotkey) << hotkey_display(hotkey);
    }
  }
}

TEST(HotkeyModifiers, HeldModifiersSatisfyAHotkey) {
  struct Row {
    M hotkey;
    M held;
    bool match;
  };
  // The rows fix the matching rule. A modifier kind the hotkey requires is met when at least one
  // of its side bits is held, so generic Ctrl accepts either side and CTRL_LEFT is met by both
  // sides held. A kind the hotkey leaves empty must be empty in the held set too, so an extra
  // Shift, Opt or Fn fails.
  const Row rows[] = {
      {M::CTRL, M::CTRL_RIGHT, true},
      {M::CTRL, M::CTRL_LEFT, true},
      {M::CTRL, M::CTRL, true},
      {M::CTRL_LEFT, M::CTRL_RIGHT, false},
      {M::CTRL_LEFT, M::CTRL, true},
      {M::CTRL, M::CTRL_LEFT | M::SHIFT_LEFT, false},
      {{}, {}, true},
      {{}, M::OPT_RIGHT, false},
      {M::FN, {}, false},
      {M::FN, M::FN, true},
      {{}, M::FN, false},
      {M::CTRL, {}, false},
      {M::CTRL | M::SHIFT, M::CTRL_LEFT | M::SHIFT_RIGHT, true},
      {M::CTRL | M::SHIFT, M::CTRL_LEFT, false},
      {M::OPT_RIGHT | M::CMD_LEFT, M::OPT_RIGHT | M::CMD_LEFT | M::CMD_RIGHT, true},
      {M::OPT_RIGHT | M::CMD_LEFT, M::OPT_LEFT | M::CMD_LEFT, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(modifiers_match(row.hotkey, row.held), row.match)
        << modifiers_debug(row.hotkey) << " held " << modifiers_debug(row.held);
  }
}

TEST(HotkeyErrors, DisplayTexts) {
  EXPECT_EQ(hotkey_error_display(HotkeyError::empty_hotkey()),
            "Hotkey cannot be empty (must have at least a key or modifiers)");
  EXPECT_EQ(hotkey_error_display(HotkeyError::invalid_format("x")), "Invalid hotkey format: x");
  EXPECT_EQ(hotkey_error_display(HotkeyError::unknown_key("Foo")), "Unknown key: Foo");
  EXPECT_EQ(hotkey_error_display(HotkeyError::already_registered("Ctrl+Space (id: HotkeyId(0))")),
            "Hotkey already registered: Ctrl+Space (id: HotkeyId(0))");
  // Ids are printed in the form HotkeyId(n), both here and in the already-registered text.
  EXPECT_EQ(hotkey_error_display(HotkeyError::not_found(HotkeyId{7})), "Hotkey with id HotkeyId(7) not found");
  EXPECT_EQ(hotkey_error_display(HotkeyError::mutex_poisoned()), "Internal error: Mutex poisoned");
}

TEST(HotkeyDiagnostics, DebugForms) {
  // Generic CTRL prints as its two side bits. An empty set prints as 0x0, a present key is wrapped
  // as Some(...), and a missing one prints as None.
  EXPECT_EQ(hotkey_debug({M::CTRL, Key::Space}), "Hotkey { modifiers: Modifiers(CTRL_LEFT | CTRL_RIGHT), key: Some(Space) }");
  EXPECT_EQ(hotkey_debug({M::CMD_LEFT | M::FN | M::OPT_RIGHT, std::nullopt}),
            "Hotkey { modifiers: Modifiers(CMD_LEFT | FN | OPT_RIGHT), key: None }");
  EXPECT_EQ(hotkey_debug({{}, Key::LeftArrow}), "Hotkey { modifiers: Modifiers(0x0), key: Some(LeftArrow) }");
  // Named bits are listed first, and whatever bits have no name follow as one hex remainder, here
  // 0x200.
  EXPECT_EQ(modifiers_debug(Modifiers{0x204}), "Modifiers(CTRL_LEFT | 0x200)");
}

TEST(HotkeyValues, EqualityAndHashingCoverModifiersAndKey) {
  // Five inserts with one exact duplicate must leave 4 entries: one-sided CTRL_LEFT, generic CTRL
  // and a missing key must each compare and hash as distinct.
  std::unordered_set<Hotkey> set;
  set.insert({M::CTRL, Key::Space});
  set.insert({M::CTRL, Key::Space});
  set.insert({M::CTRL_LEFT, Key::Space});
  set.insert({M::CTRL, std::nullopt});
  set.insert({M::CTRL, Key::A});  // Key::A is 0: must differ from "no key"
  EXPECT_EQ(set.size(), 4u);
  EXPECT_NE((Hotkey{{}, Key::A}), (Hotkey{{}, std::nullopt}));
}

}  // namespace
}  // namespace tobrin_keys
