// A dictation through the manager: the spell checker follows the interface
// language of the settings, read anew for every transcription, and a model
// load prepares it so that the first dictation does not read the dictionary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "manager_fixture.h"

namespace murmel::transcription::testing {
namespace {

// Records the languages asked for, in order; answers none, or throws.
class CountingSpellCheckers final : public SpellCheckers {
 public:
  std::shared_ptr<const SpellChecker> for_language(std::string_view app_language) override {
    std::lock_guard lock(mutex);
    asked.emplace_back(app_language);
    if (fail) throw std::runtime_error("dictionary unreadable");
    return nullptr;
  }
  std::vector<std::string> languages() {
    std::lock_guard lock(mutex);
    return asked;
  }
  std::mutex mutex;
  std::vector<std::string> asked;
  bool fail = false;
};

class TranscribeSpellingTest : public ManagerTest {};

TEST_F(TranscribeSpellingTest, CorrectlySpelledWordsSurviveInTheDictationLanguage) {
  install_model();
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float>) -> util::Result<std::string> {
      return std::string("prescrevo dipirona após ultrasonografia");
    };
  }
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  struct Row {
    const char* app_language;
    const char* expected;
  };
  for (const Row& r : {Row{"pt-BR", "prescrevo dipirona após ultrassonografia"},
                       // No German dictionary: every near word is corrected, as before.
                       Row{"de", "prescrição dipirona após ultrassonografia"},
                       Row{"pt-PT", "prescrevo dipirona após ultrassonografia"}}) {
    change_settings([&](settings::AppSettings& s) {
      s.custom_words = settings::default_custom_words();
      s.app_language = r.app_language;
    });
    auto text = manager->transcribe(kSpeech);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, r.expected) << r.app_language;
  }
}

TEST_F(TranscribeSpellingTest, ModelLoadPreparesTheDictionaryOfTheInterfaceLanguage) {
  install_model();
  struct Row {
    const char* what;
    bool custom_words;
    bool fail;
    std::vector<std::string> after_load;
  };
  for (const Row& r : {Row{"custom words", true, false, {"pt-BR"}},
                       // Nothing to correct: no dictionary is needed.
                       Row{"no custom words", false, false, {}},
                       // The model is usable all the same.
                       Row{"dictionary throws", true, true, {"pt-BR"}}}) {
    change_settings([&](settings::AppSettings& s) {
      s.custom_words = r.custom_words ? settings::default_custom_words() : std::vector<std::string>{};
      s.app_language = "pt-BR";
    });
    auto checkers = std::make_shared<CountingSpellCheckers>();
    checkers->fail = r.fail;
    auto manager = make_manager(nullptr, checkers);
    ASSERT_TRUE(manager->load_model("m1").ok()) << r.what;
    EXPECT_TRUE(manager->is_loaded()) << r.what;
    EXPECT_EQ(checkers->languages(), r.after_load) << r.what;
    checkers->fail = false;
    // The dictation still asks (the setting may have changed since the load).
    auto text = manager->transcribe(kSpeech);
    ASSERT_TRUE(text.ok()) << r.what << ": " << text.error();
    EXPECT_EQ(checkers->languages().size(), r.after_load.size() + (r.custom_words ? 1 : 0)) << r.what;
  }
}

TEST_F(TranscribeSpellingTest, BackgroundLoadPreparesTheDictionaryBeforeItEnds) {
  install_model();
  change_settings([](settings::AppSettings& s) {
    s.custom_words = settings::default_custom_words();
    s.app_language = "es";
  });
  auto checkers = std::make_shared<CountingSpellCheckers>();
  auto manager = make_manager(nullptr, checkers);
  ASSERT_TRUE(manager->initiate_model_load().ok());
  // transcribe waits for the running load; the load has asked by then.
  auto text = manager->transcribe(kSpeech);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(checkers->languages(), (std::vector<std::string>{"es", "es"}));
}

}  // namespace
}  // namespace murmel::transcription::testing
