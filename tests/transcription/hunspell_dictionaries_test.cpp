// Finding, loading and sharing hunspell dictionaries: the system's own for the
// real languages, small dictionaries in a temporary folder for the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/temp_paths.h"
#include "transcription/hunspell_dictionaries.h"
#include "transcription/hunspell_spell_checker.h"
#include "util/log.h"

namespace murmel::transcription {
namespace {

namespace fs = std::filesystem;

// The rows show the mapping: hyphen or underscore both work, the language is lowercased and the
// region uppercased ("PT-br" gives pt_BR), a script subtag is dropped ("sr-Latn-RS" gives sr_RS),
// and pt, en and es fall back to pt_BR, en_US and es_ES without repeating a name already listed.
// "auto", empty, one-letter or ".."-led input yields nothing, while an unusable trailing part is
// dropped ("pt-../../x" gives pt, pt_BR).
TEST(HunspellDictionaries, NamesForALanguage) {
  struct Row {
    const char* app_language;
    std::vector<std::string> names;
  };
  for (const Row& r : {Row{"pt-BR", {"pt_BR", "pt"}}, Row{"pt_PT", {"pt_PT", "pt", "pt_BR"}},
                       Row{"pt", {"pt", "pt_BR"}}, Row{"PT-br", {"pt_BR", "pt"}}, Row{"en", {"en", "en_US"}},
                       Row{"es-419", {"es_419", "es", "es_ES"}}, Row{"sr-Latn-RS", {"sr_RS", "sr"}},
                       Row{"de", {"de"}}, Row{"auto", {}}, Row{"", {}}, Row{"../pt", {}}, Row{"p", {}},
                       Row{"pt-../../x", {"pt", "pt_BR"}}}) {
    EXPECT_EQ(dictionary_names_for_language(r.app_language), r.names) << r.app_language;
  }
}

// A default-constructed HunspellDictionaries finds the system's own dictionaries, so this test
// needs them installed. Each row pairs a word the language accepts with a near miss it rejects,
// such as Spanish "ecografia" without its accent.
TEST(HunspellDictionaries, SystemDictionariesByInterfaceLanguage) {
  HunspellDictionaries dictionaries;
  struct Row {
    const char* app_language;
    const char* accepted;
    const char* rejected;
  };
  for (const Row& r : {Row{"pt-BR", "antipiréticos", "ultrasonografia"}, Row{"pt-PT", "receção", "hemograna"},
                       Row{"es", "ecografía", "ecografia"}, Row{"en-US", "antibiotic", "antibiotik"}}) {
    const auto checker = dictionaries.for_language(r.app_language);
    ASSERT_NE(checker, nullptr) << r.app_language;
    EXPECT_TRUE(checker->is_correct(r.accepted)) << r.app_language << ": " << r.accepted;
    EXPECT_FALSE(checker->is_correct(r.rejected)) << r.app_language << ": " << r.rejected;
  }
  // Casing as spoken: a capitalised or shouted word is still the word.
  const auto portuguese = dictionaries.for_language("pt-BR");
  for (const char* word : {"Prescrição", "PRESCRIÇÃO", "prescrição"}) EXPECT_TRUE(portuguese->is_correct(word)) << word;
  // An empty word and one carrying the invalid UTF-8 byte 0xFF are both reported as wrong.
  for (const char* word : {"", "presc\xff" "ricao"}) EXPECT_FALSE(portuguese->is_correct(word));
}

// Six threads race on the first lookup: even indices ask for "pt" and odd ones for "pt-BR", and
// every thread must get the very same checker object, which then answers 200 checks correctly in
// each thread at once.
TEST(HunspellDictionaries, OneLoadPerDictionaryAcrossLanguagesAndThreads) {
  HunspellDictionaries dictionaries;
  std::vector<std::shared_ptr<const SpellChecker>> seen(6);
  std::vector<int> right(6, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] {
        seen[t] = dictionaries.for_language(t % 2 ? "pt-BR" : "pt");
        // The "seen[t]" condition skips the checks when no checker came back, and the null is
        // reported by the assertions below.
        for (int i = 0; i < 200 && seen[t]; ++i)
          right[t] += seen[t]->is_correct("antipiréticos") && !seen[t]->is_correct("hemograna");
      });
  }
  // The jthreads are joined when their block ends, so seen and right are complete before they are
  // read here.
  for (std::size_t t = 0; t < seen.size(); ++t) {
    ASSERT_NE(seen[t], nullptr);
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(right[t], 200);
  }
  // European Portuguese is a dictionary of its own.
  const auto european = dictionaries.for_language("pt-PT");
  ASSERT_NE(european, seen[0]);
  EXPECT_TRUE(european->is_correct("receção"));
  EXPECT_FALSE(seen[0]->is_correct("receção"));
}

// Each test gets its own empty "dictionaries" folder under a temporary root, and
// HunspellDictionaries({folder}) searches only that folder. write uses binary mode so the bytes,
// 8-bit ones included, land unchanged.
class DictionaryFolder : public testing::Test {
 protected:
  void write(const std::string& file, const std::string& bytes) {
    std::ofstream(folder / file, std::ios::binary) << bytes;
  }

  void SetUp() override { fs::create_directories(folder); }

  platform::fake::TempPaths temp;
  fs::path folder = temp.root() / "dictionaries";
};

// Older dictionaries are kept in an 8-bit encoding; words arrive as UTF-8.
TEST_F(DictionaryFolder, EightBitDictionaryGetsWordsInItsEncoding) {
  // "SET" in the .aff names the dictionary's encoding; the .dic starts with its word count.
  write("pt_BR.aff", "SET ISO8859-1\nTRY aeiou\n");
  write("pt_BR.dic", "2\na\xe7\xe3o\ncora\xe7\xe3o\n");  // "ação", "coração" in Latin-1
  HunspellDictionaries dictionaries({folder});
  const auto checker = dictionaries.for_language("pt-BR");
  ASSERT_NE(checker, nullptr);
  // "ação" arrives as UTF-8 and matches only once converted to Latin-1; "Coração" also needs the
  // capitalised form accepted.
  EXPECT_TRUE(checker->is_correct("ação"));
  EXPECT_TRUE(checker->is_correct("Coração"));
  EXPECT_FALSE(checker->is_correct("acao"));
  // Not representable in Latin-1: not vouched for, and no stand-in character.
  EXPECT_FALSE(checker->is_correct("a\u00e7\u00e3o\u0416"));
}

// No file is named plain "de", so the bare language takes a regional dictionary, while "de-CH"
// still reaches its own de_CH file.
TEST_F(DictionaryFolder, RegionalDictionaryServesTheBareLanguage) {
  write("de_CH.aff", "SET UTF-8\n");
  write("de_CH.dic", "1\nStrasse\n");
  write("de_AT.aff", "SET UTF-8\n");
  write("de_AT.dic", "1\nStraße\n");
  HunspellDictionaries dictionaries({folder});
  const auto checker = dictionaries.for_language("de");
  ASSERT_NE(checker, nullptr);
  EXPECT_TRUE(checker->is_correct("Straße"));  // de_AT: first by name
  EXPECT_FALSE(checker->is_correct("Strasse"));
  EXPECT_EQ(dictionaries.for_language("de-CH")->is_correct("Strasse"), true);
}

TEST_F(DictionaryFolder, UnusableDictionaryIsReportedOnceAndNotUsed) {
  write("pt_BR.aff", "SET UTF-8\n");
  write("pt_BR.dic", "");
  write("es_ES.dic", "1\nhola\n");  // no .aff beside it
  HunspellDictionaries dictionaries({folder});
  log::Capture logs;
  EXPECT_EQ(dictionaries.for_language("pt-BR"), nullptr);
  EXPECT_EQ(dictionaries.for_language("pt-BR"), nullptr);
  EXPECT_EQ(dictionaries.for_language("es"), nullptr);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Spelling dictionary for language 'pt-BR' not usable"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "No spelling dictionary for language 'es'"));
  EXPECT_EQ(logs.records().size(), 2u);

  // Loading with a missing .aff returns a failed result rather than a checker.
  EXPECT_FALSE(HunspellSpellChecker::load(folder / "missing.aff", folder / "pt_BR.dic").ok());
}

}  // namespace
}  // namespace murmel::transcription
