/*
 * Checks how default settings are built from a supplied environment map: the app language picked
 * from the locale variables, the default word list and shortcut bindings, and how inserting a
 * binding replaces an earlier one. `env_of` turns a plain map into the environment the functions
 * read, so each case is independent of the real process environment.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings_test_data.h"

namespace murmel::settings {
namespace {

using testing::env_of;

// The cases show LANGUAGE, LC_ALL and LC_MESSAGES each winning over LANG. Only the first entry of
// a colon list counts. Encoding and `@` modifiers are dropped, and the underscore becomes a
// hyphen, e.g. "fr_FR.UTF-8@euro" gives "fr-FR". Empty values and the "C", "C.UTF-8" and "POSIX"
// locales are skipped. When no variable is usable, the result is "en".
TEST(DefaultAppLanguage, FirstNonEmptyLocaleVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"LANG", "pt_BR.UTF-8"}}, "pt-BR"},
      {{{"LANG", "es_ES"}}, "es-ES"},
      {{}, "en"},
      {{{"LANGUAGE", "pt_BR:en_US"}, {"LANG", "de_DE.UTF-8"}}, "pt-BR"},
      {{{"LANGUAGE", ""}, {"LC_ALL", "fr_FR.UTF-8@euro"}, {"LANG", "de_DE"}}, "fr-FR"},
      {{{"LC_MESSAGES", "ca_ES@valencia"}, {"LANG", "de_DE"}}, "ca-ES"},
      {{{"LC_ALL", "C"}, {"LANG", "es_MX.UTF-8"}}, "es-MX"},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "POSIX"}}, "en"},
      {{{"LANG", "zh_Hant_TW.UTF-8"}}, "zh-Hant-TW"},
      {{{"LANG", "pt"}}, "pt"},
  };
  for (const auto& c : cases) {
    std::string label;
    // Lists the variables of the case so a failure shows which environment produced it.
    for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
    EXPECT_EQ(default_app_language(env_of(c.env)), c.expected) << label;
  }
}

// Besides the language, the record must hold exactly 34 default words matching the JSON fixture in
// order, plus two bindings. Building it twice must give equal records, and an empty environment
// falls back to "en".
TEST(DefaultSettings, BuildsTheDefaultRecord) {
  AppSettings s = default_settings(testing::pt_br_env());
  EXPECT_EQ(s.app_language, "pt-BR");
  ASSERT_EQ(s.custom_words.size(), 34u);
  EXPECT_EQ(s.custom_words.front(), "anamnese");
  EXPECT_EQ(s.custom_words.back(), "prescrição");
  EXPECT_EQ(nlohmann::json(s.custom_words), nlohmann::json::parse(testing::kDefaultWordsJson));

  ASSERT_EQ(s.bindings.size(), 2u);
  EXPECT_EQ(s.bindings.at("transcribe"),
            (ShortcutBinding{"transcribe", "Transcribe", "Converts your speech into text.", "ctrl+space", "ctrl+space"}));
  EXPECT_EQ(s.bindings.at("cancel"),
            (ShortcutBinding{"cancel", "Cancel", "Cancels the current recording.", "escape", "escape"}));
  EXPECT_EQ(s, default_settings(testing::pt_br_env()));
  EXPECT_EQ(default_settings(env_of({})).app_language, "en");
}

// The stored entry stays under the key passed in, even when the binding's own id differs. The
// second insert returns the binding it displaced, and the map stays at one entry.
TEST(InsertBinding, ReplacesAndReturnsThePrevious) {
  BindingMap map;
  ShortcutBinding first{"x", "X", "d", "a", "a"};
  ShortcutBinding second{"other-id", "Y", "d", "b", "b"};
  EXPECT_FALSE(insert_binding(map, "x", first).has_value());
  auto previous = insert_binding(map, "x", second);
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(*previous, first);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("x"), second);  // kept under its key, whatever its id says
}

}  // namespace
}  // namespace murmel::settings
