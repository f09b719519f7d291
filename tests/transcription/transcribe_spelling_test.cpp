// A dictation through the manager: the spell checker follows the interface
// language of the settings, read anew for every transcription.
#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace murmel::transcription::testing {
namespace {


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

}  // namespace
}  // namespace murmel::transcription::testing
