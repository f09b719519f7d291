// The global-shortcut service's own form of a combination: the parser reads
// every modifier word the framework back-end's validation accepts, and the
// text form orders the modifiers shift, control, alt, super.
#include <gtest/gtest.h>

#include "platform/global_shortcut.h"

namespace murmel::platform {
namespace {

// Binding text may have surrounding spaces and any case. Each modifier alias maps to one service
// name; command, cmd, meta, win and windows all become super. Whatever the input order, the text
// lists shift, control, alt, super.
TEST(ServiceShortcut, ParsesBindingTextsIntoTheServiceText) {
  struct Case {
    const char* binding;
    const char* text;
  };
  const Case cases[] = {
      {"ctrl+space", "control+Space"},
      {"  Ctrl + Space ", "control+Space"},
      {"escape", "Escape"},
      {"alt+f4", "alt+F4"},
      {"super+shift+ctrl+alt+a", "shift+control+alt+super+KeyA"},
      {"option+1", "alt+Digit1"},
      {"command+k", "super+KeyK"},
      {"cmd+k", "super+KeyK"},
      {"meta+k", "super+KeyK"},
      {"win+k", "super+KeyK"},
      {"windows+k", "super+KeyK"},
      {"control+enter", "control+Enter"},
      {"ctrl+return", "control+Enter"},
      {"shift+-", "shift+Minus"},
      {"ctrl+up", "control+ArrowUp"},
      {"f24", "F24"},
      {"ctrl+numpad5", "control+Numpad5"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_service_shortcut(c.binding);
    ASSERT_TRUE(parsed.ok()) << c.binding << ": " << parsed.error();
    EXPECT_EQ(service_shortcut_text(*parsed), c.text) << c.binding;
    // The text form reads back as the same shortcut.
    auto again = parse_service_shortcut(service_shortcut_text(*parsed));
    ASSERT_TRUE(again.ok()) << c.text;
    EXPECT_EQ(*again, *parsed);
    EXPECT_EQ(again->id(), parsed->id());
  }
}

// Errors differ by cause: an empty or unknown part, no main key, or two main keys. fn and a
// non-ASCII letter are both refused here as unknown keys.
TEST(ServiceShortcut, RefusesTextsWithoutExactlyOneKnownMainKey) {
  struct Case {
    const char* binding;
    const char* error;
  };
  const Case cases[] = {
      {"ctrl+", "Couldn't recognize \"\" as a key"},
      {"", "Couldn't recognize \"\" as a key"},
      {"ctrl+shift", "No main key in \"ctrl+shift\""},
      {"a+b", "More than one main key in \"a+b\""},
      {"ctrl+fn", "Couldn't recognize \"fn\" as a key"},
      {"ctrl+ç", "Couldn't recognize \"ç\" as a key"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_service_shortcut(c.binding);
    ASSERT_FALSE(parsed.ok()) << c.binding;
    EXPECT_EQ(parsed.error(), c.error) << c.binding;
  }
}

TEST(ServiceShortcut, IdsTellCombinationsApart) {
  EXPECT_NE(parse_service_shortcut("ctrl+space")->id(), parse_service_shortcut("shift+space")->id());
  EXPECT_NE(parse_service_shortcut("ctrl+a")->id(), parse_service_shortcut("ctrl+b")->id());
  // Ids follow the parsed combination rather than the text, so two spellings of ctrl+a share one
  // id.
  EXPECT_EQ(parse_service_shortcut("ctrl+a")->id(), parse_service_shortcut("control+KeyA")->id());
}

}  // namespace
}  // namespace murmel::platform
