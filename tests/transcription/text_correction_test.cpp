// The text steps a transcript goes through, as tables of spoken text and the
// text the user gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "system_dictionaries.h"
#include "transcription/custom_words.h"
#include "transcription/filler_words.h"
#include "transcription/string_similarity.h"
#include "transcription/text_cleanup.h"
#include "transcription/text_correction.h"
#include "transcription/unicode_text.h"

namespace murmel::transcription {
namespace {

// The 34 clinical terms a new installation corrects towards.
const std::vector<std::string>& kDefaultCustomWords = settings::default_custom_words();
// The four compound terms that the span rows correct towards.
const std::vector<std::string> kFourWords = {"eletrocardiograma", "ultrassonografia", "anti-inflamatório",
                                             "pré-operatório"};
// 46 characters, 47 bytes: long enough to test the 50-byte candidate limit.
const std::string kLongWord = "pneumoultramicroscopicossilicovulcanoconiótico";

// One row: spoken text, expected output, the custom word list and the threshold that a score must
// stay strictly below.
struct CustomWordCase {
  const char* spoken;
  const char* expected;
  std::vector<std::string> words;
  double threshold;
};

// Lets gtest show a failing parameter by its spoken text instead of its raw bytes.
void PrintTo(const CustomWordCase& c, std::ostream* os) { *os << '"' << c.spoken << '"'; }

class CustomWords : public testing::TestWithParam<CustomWordCase> {};

TEST_P(CustomWords, CorrectsTowardsTheList) {
  const auto& c = GetParam();
  EXPECT_EQ(apply_custom_words(c.spoken, c.words, c.threshold), c.expected) << "spoken: " << c.spoken;
}

// Worked ties: "abcf" against "abcd" and "abce" is one edit over four, 0.25, for both. Their codes
// are a123 and a120, not the a121 of "abcf", so neither gets the 0.3 factor; a later word never
// replaces an equal score. "…conióticoss" is 49 bytes and is compared: 2 edits over 49.
// "…conióticossss" is 51 bytes, so it is never compared.
const std::vector<CustomWordCase> kCustomWordCases = {
    // Two-word span, distance 0.
    CustomWordCase{"eletro cardiograma", "eletrocardiograma", kFourWords, 0.18},
    // 1 edit over 16 bytes with equal sound codes: capitalised, comma kept.
    CustomWordCase{"Ultra sonografia,", "Ultrassonografia,", kFourWords, 0.18},
    CustomWordCase{"PRE OPERATORIO", "PRÉ-OPERATÓRIO", kFourWords, 0.18},
    // "ULTRA," is not all upper case (the comma), so only capitalised; the
    // comma inside the span is lost.
    CustomWordCase{"ULTRA, sonografia", "Ultrassonografia", kFourWords, 0.18},
    CustomWordCase{"(anti inflamatorio).", "(anti-inflamatório).", kFourWords, 0.18},
    CustomWordCase{"  eletro \t cardiograma  normal ", "eletrocardiograma normal", kFourWords, 0.18},
    // A longer span never swallows a word the speaker said.
    CustomWordCase{"ultrasonografia hoje", "ultrassonografia hoje", kFourWords, 0.18},
    CustomWordCase{"ultrasonografia hoje", "ultrassonografia hoje", kDefaultCustomWords, 0.18},
    CustomWordCase{"ultra sonografia", "ultrassonografia", kDefaultCustomWords, 0.18},
    CustomWordCase{"hemograma e tomografia", "hemograma e tomografia", kDefaultCustomWords, 0.18},
    CustomWordCase{"imediato de rinoplastia", "imediato de rinoplastia", kDefaultCustomWords, 0.18},
    CustomWordCase{"ultrassonografia não mostrou", "ultrassonografia não mostrou", kDefaultCustomWords, 0.18},
    CustomWordCase{"hemograma sem alterações", "hemograma sem alterações", kDefaultCustomWords, 0.18},
    CustomWordCase{"Paciente fez ecocardiogrma e Hemograma ontem.",
                   "Paciente fez ecocardiograma e Hemograma ontem.", kDefaultCustomWords, 0.18},
    CustomWordCase{"pos operatorio sem intercorrencia", "pós-operatório sem intercorrência",
                   kDefaultCustomWords, 0.18},
    // Score 1/10 exactly at the threshold is refused; just above, taken.
    CustomWordCase{"xbcdefghij", "xbcdefghij", {"abcdefghij"}, 0.1},
    CustomWordCase{"xbcdefghij", "abcdefghij", {"abcdefghij"}, 0.1000001},
    // A hand-edited threshold far beyond any score still corrects.
    CustomWordCase{"xbcdefghij", "abcdefghij", {"abcdefghij"}, 1e20},
    CustomWordCase{"ultra sonografia", "ultrassonografia", {"ultrassonografia"}, 1e300},
    // Equal scores: the earlier custom word stays.
    CustomWordCase{"abcf", "abcd", {"abcd", "abce"}, 0.5},
    CustomWordCase{"abcf", "abce", {"abce", "abcd"}, 0.5},
    // A candidate over 50 bytes is never compared, nor any span holding it.
    CustomWordCase{"pneumoultramicroscopicossilicovulcanoconióticoss",
                   "pneumoultramicroscopicossilicovulcanoconiótico", {kLongWord}, 0.18},
    CustomWordCase{"pneumoultramicroscopicossilicovulcanoconióticossss",
                   "pneumoultramicroscopicossilicovulcanoconióticossss", {kLongWord}, 0.18},
    CustomWordCase{"ultra sonografia pneumoultramicroscopicossilicovulcanoconióticossss",
                   "ultrassonografia pneumoultramicroscopicossilicovulcanoconióticossss",
                   {"ultrassonografia", kLongWord}, 0.18},
    // Empty keys are ignored instead of matching short words.
    CustomWordCase{"a b c", "a b c", {"", " ", "  "}, 0.18},
    CustomWordCase{"Ultra sonografia", "Ultrassonografia", {"", "ultrassonografia"}, 0.18},
    // Custom words with spaces match the joined spoken words.
    CustomWordCase{"Santa Casa", "Santa Casa", {"Santa Casa"}, 0.18},
    CustomWordCase{"santacasa", "Santa Casa", {"Santa Casa"}, 0.18}};

// Each row becomes its own test, Table/CustomWords.CorrectsTowardsTheList/N.
INSTANTIATE_TEST_SUITE_P(Table, CustomWords, testing::ValuesIn(kCustomWordCases));

// The same rows with the spell checker of pt-BR: none of them turns a
// correctly spelled word into a different custom word, so none changes.
TEST(CustomWords, SameWithTheSpellChecker) {
  // A null result means no pt-BR dictionary was found, and the ASSERT then ends the test before
  // any row runs.
  const auto checker = system_dictionaries().for_language("pt-BR");
  ASSERT_NE(checker, nullptr);
  // The same table, passing the checker as the fourth argument. The expected text is unchanged.
  for (const auto& c : kCustomWordCases)
    EXPECT_EQ(apply_custom_words(c.spoken, c.words, c.threshold, checker.get()), c.expected) << "spoken: " << c.spoken;
}

// The search prunes keys by length, by a character-count bound and by a
// distance cut-off. A plain search that scores every key fully must reach the
// same text on a thousand generated dictations.
std::string plain_custom_words(std::string_view text, const std::vector<std::string>& words, double threshold) {
  // Holds the index of a custom word with its score; keeping the index lets a tie favour the
  // earlier list entry.
  struct Found {
    std::size_t word;
    double score;
  };
  const auto spoken = split_words(text);
  // Joins the words from start to start+length, each stripped of its leading and trailing
  // punctuation and lower-cased. A word made only of punctuation adds nothing. An empty candidate
  // or one over 50 bytes is never scored, so no span holding an over-long word is scored either.
  auto score_span = [&](std::size_t start, std::size_t length) -> std::optional<Found> {
    std::string candidate;
    for (std::size_t i = start; i < start + length; ++i) {
      auto [prefix, suffix] = extract_punctuation(spoken[i]);
      if (prefix.size() == spoken[i].size()) continue;
      candidate += to_lower(spoken[i].substr(prefix.size(), spoken[i].size() - prefix.size() - suffix.size()));
    }
    if (candidate.empty() || candidate.size() > 50) return std::nullopt;
    std::optional<Found> best;
    for (std::size_t w = 0; w < words.size(); ++w) {
      const std::string key = custom_word_key(words[w]);
      if (key.empty()) continue;
      // m is the longer length in bytes. A key whose byte length differs from the candidate's by
      // more than max(0.25·m, 2) is skipped; for example, 16 bytes against 10 gives m 16, a bound
      // of 4 and a difference of 6, so it is skipped.
      const double m = static_cast<double>(std::max(candidate.size(), key.size()));
      if (std::fabs(static_cast<double>(candidate.size()) - static_cast<double>(key.size())) > std::max(0.25 * m, 2.0))
        continue;
      // Edit distance is counted in code points but divided by the byte length m. For "hemograna"
      // against a key "hemograma": 1/9 ≈ 0.111, both code h526, times 0.3 ≈ 0.033, which is below
      // 0.18.
      double score = static_cast<double>(levenshtein(to_code_points(candidate), to_code_points(key))) / m;
      if (soundex_code(std::string_view(candidate)) == soundex_code(std::string_view(key))) score *= 0.3;
      // Both comparisons are strict, so a score equal to the threshold is refused, and on equal
      // scores the earlier custom word stays.
      if (score < threshold && (!best || score < best->score)) best = Found{w, score};
    }
    return best;
  };
  std::vector<std::string> out;
  // At each position, spans of 3, 2 and then 1 words are tried. The first span that scores and is
  // not beaten is replaced, and the loop skips past it.
  for (std::size_t i = 0; i < spoken.size();) {
    std::size_t taken = 0;
    for (std::size_t length = 3; length >= 1 && !taken; --length) {
      if (i + length > spoken.size()) continue;
      auto found = score_span(i, length);
      if (!found) continue;
      // A span is refused if any shorter span inside it scores no worse. For "ultrasonografia
      // hoje", the single word scores at least as well as the pair, so "hoje" is kept.
      bool beaten = false;
      for (std::size_t inner = 1; inner < length; ++inner)
        for (std::size_t s = i; s + inner <= i + length; ++s)
          if (auto f = score_span(s, inner); f && f->score <= found->score) beaten = true;
      if (beaten) continue;
      // Casing follows the first spoken word. If every code point is upper case, the whole custom
      // word is upper-cased. If only the first is, only its first code point is. Otherwise the
      // word is used as listed. A comma counts as not upper case, so "ULTRA," only capitalises.
      const std::string_view first = spoken[i];
      const std::string& word = words[found->word];
      const std::u32string first_chars = to_code_points(first);
      std::string cased = word;
      if (std::all_of(first_chars.begin(), first_chars.end(), is_upper_case)) {
        cased = to_upper(word);
      } else if (is_upper_case(first_chars[0])) {
        // rest is the byte length of the word's first code point. Upper-casing can change that
        // length, so it is measured again on the upper-cased text before only its first code point
        // is kept.
        std::size_t rest = 0;
        next_code_point(word, rest);
        const std::string upper = to_upper(word.substr(0, rest));
        std::size_t one = 0;
        next_code_point(upper, one);
        cased = upper.substr(0, one) + word.substr(rest);
      }
      // The first word's leading punctuation and the last word's trailing punctuation wrap the
      // replacement. Punctuation between the words of a span is dropped.
      out.push_back(std::string(extract_punctuation(first).first) + cased +
                    std::string(extract_punctuation(spoken[i + length - 1]).second));
      taken = length;
    }
    // With no span taken, the spoken word is kept unchanged, with its punctuation and case, and
    // the loop moves on by one word.
    if (!taken) out.emplace_back(spoken[i]);
    i += taken ? taken : 1;
  }
  return join_words(out);
}

TEST(CustomWords, PrunedSearchAgreesWithAPlainOne) {
  // The vocabulary mixes whole words, word halves and misspellings so that spans of one to three
  // words compete.
  const std::vector<std::string> vocabulary = {
      "paciente", "ultra",  "sonografia", "ultrasonografia", "hemograma", "hemo",    "grama", "e",
      "de",       "não",    "tomografia", "tomo",            "grafia",    "eletro",  "cardio", "pré",
      "operatório", "pos",  "anestesia",  "anestezia",       "ressonancia", "sem",   "dor",   "rino",
      "plastia",  "mamo",   "prescricao", "prontuario",      "anti",      "inflamatorio", "colono", "scopia"};
  // A fixed seed gives the same thousand dictations on every run. next is a linear congruential
  // step that wraps in 32 bits and drops the low 8 bits, whose periods are short.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int n = 0; n < 1000; ++n) {
    std::string text;
    // Each dictation has 1 to 8 words. One in five gets a random letter, one in seven a trailing
    // comma and one in nine a capital first letter.
    const std::size_t words = 1 + next() % 8;
    for (std::size_t w = 0; w < words; ++w) {
      std::string word = vocabulary[next() % vocabulary.size()];
      if (next() % 5 == 0) word[next() % word.size()] = static_cast<char>('a' + next() % 26);  // a misheard letter
      if (next() % 7 == 0) word += ",";
      if (next() % 9 == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      text += (w ? " " : "") + word;
    }
    // Stops at the first disagreement and prints the dictation that caused it.
    ASSERT_EQ(apply_custom_words(text, kDefaultCustomWords, 0.18), plain_custom_words(text, kDefaultCustomWords, 0.18))
        << text;
  }
}

// A word made only of punctuation, such as "...", returns the whole word as both prefix and
// suffix; score_span relies on this to skip it. Digits and inner hyphens are not stripped.
TEST(CustomWords, PunctuationRuns) {
  struct Row {
    const char* word;
    const char* prefix;
    const char* suffix;
  };
  for (const Row& r : {Row{"(anti", "(", ""}, Row{"word.", "", "."}, Row{"...", "...", "..."},
                       Row{"«olá»", "«", "»"}, Row{"3,", "", ","}, Row{"plain", "", ""},
                       Row{"\"x-y\"!", "\"", "\"!"}}) {
    auto [prefix, suffix] = extract_punctuation(r.word);
    EXPECT_EQ(prefix, r.prefix) << r.word;
    EXPECT_EQ(suffix, r.suffix) << r.word;
  }
}

// The first character is kept as written, with its case and accent, then three digits padded with
// 0. An empty text gives "0000".
TEST(StringSimilarity, SoundexVariant) {
  struct Row {
    const char* text;
    const char* code;
  };
  for (const Row& r : {Row{"Robert", "R163"}, Row{"Rupert", "R163"}, Row{"Ashcraft", "A261"},
                       Row{"Tymczak", "T522"},
                       // The first letter is compared as a character, never merged with a code.
                       Row{"pfister", "p123"}, Row{"bob", "b100"},
                       // Upper-case and accented letters after the first code as 0.
                       Row{"aBc", "a200"}, Row{"éclair", "é246"}, Row{"ultrasonografia", "u436"},
                       Row{"ultrassonografia", "u436"}, Row{"", "0000"}}) {
    EXPECT_EQ(soundex_code(std::string_view(r.text)), r.code) << r.text;
  }
}

// Each differing character counts as one edit: "ação" against "acao" is 2 (ç to c and ã to a),
// however many bytes they use.
TEST(StringSimilarity, LevenshteinCountsCharactersNotBytes) {
  EXPECT_EQ(levenshtein(U"kitten", U"sitting"), 3u);
  EXPECT_EQ(levenshtein(U"pré", U"pre"), 1u);
  EXPECT_EQ(levenshtein(U"ação", U"acao"), 2u);
  EXPECT_EQ(levenshtein(U"", U"abc"), 3u);
  EXPECT_EQ(levenshtein(U"abc", U""), 3u);
}

// The bounded form must agree with the plain dynamic programme wherever the
// distance is within its limit, and say "too far" everywhere else.
TEST(StringSimilarity, BoundedLevenshteinAgreesWithFullTable) {
  // The full table: d[i][j] is the distance between the first i characters of a and the first j
  // characters of b.
  auto reference = [](std::u32string_view a, std::u32string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
      for (std::size_t j = 1; j <= b.size(); ++j)
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return d[a.size()][b.size()];
  };
  const std::vector<std::u32string> words = {U"",           U"a",          U"ultrassonografia", U"ultrasonografiahoje",
                                             U"sonografia", U"tomografia", U"mamografia",       U"hemogramaetomografia",
                                             U"ação",       U"acao",       U"abcdef",           U"fedcba"};
  for (const auto& a : words)
    for (const auto& b : words) {
      const std::size_t exact = reference(a, b);
      // The longest word has 20 characters, so limits up to 22 also cover every distance that lies
      // within the bound. When the distance is over the limit, only "more than the limit" is
      // required, not an exact value.
      for (std::size_t limit = 0; limit <= 22; ++limit) {
        const std::size_t bounded = levenshtein_within(a, b, limit);
        if (exact <= limit)
          EXPECT_EQ(bounded, exact) << "limit " << limit;
        else
          EXPECT_GT(bounded, limit);
      }
      EXPECT_EQ(levenshtein(a, b), exact);
    }
}

// "pt-BR", "pt_PT" and "pt" all give the Portuguese list. "auto", "EN", "portuguese" and the empty
// code fall back to the generic list, while "en-US" gets its own list of 15.
TEST(FillerWords, LanguageLists) {
  const std::vector<std::string> pt = {"ahm", "hmm", "mmm", "hm"};
  const std::vector<std::string> fallback = {"uh", "uhm", "umm", "uhh", "uhhh", "ah", "hmm", "hm", "mmm", "mm", "mh", "ehh"};
  EXPECT_EQ(filler_words_for_language("pt-BR"), pt);
  EXPECT_EQ(filler_words_for_language("pt_PT"), pt);
  EXPECT_EQ(filler_words_for_language("pt"), pt);
  EXPECT_EQ(filler_words_for_language("auto"), fallback);
  EXPECT_EQ(filler_words_for_language("EN"), fallback);
  EXPECT_EQ(filler_words_for_language("portuguese"), fallback);
  EXPECT_EQ(filler_words_for_language(""), fallback);
  EXPECT_EQ(filler_words_for_language("en-US").size(), 15u);
  EXPECT_EQ(filler_words_for_language("uk"), (std::vector<std::string>{"хм", "ммм", "hmm", "mmm"}));
}

// A custom list that is absent uses the language's built-in list; any given list, even an empty
// one, replaces it.
struct FillerCase {
  const char* spoken;
  const char* language;
  std::optional<std::vector<std::string>> custom;
  const char* expected;  // after the whitespace clean-up
};

void PrintTo(const FillerCase& c, std::ostream* os) { *os << '"' << c.spoken << '"'; }

class FillerWords : public testing::TestWithParam<FillerCase> {};

TEST_P(FillerWords, RemovesWholeWordsWithTheirPunctuation) {
  const auto& c = GetParam();
  // Removal leaves spaces behind, so the result is checked only after clean_whitespace.
  EXPECT_EQ(clean_whitespace(remove_filler_words(c.spoken, c.language, c.custom)), c.expected)
      << "spoken: " << c.spoken;
}

// With the custom list {"tipo", "assim"}, "hmm" is no longer a filler; only it and its comma
// remain, giving "hmm,".
INSTANTIATE_TEST_SUITE_P(
    Table, FillerWords,
    testing::Values(
        FillerCase{"Um, I think", "en", std::nullopt, "I think"},
        FillerCase{"HMM. ahm o paciente, hm, está bem", "pt-BR", std::nullopt, "o paciente, está bem"},
        // Whole words only: no filler inside a longer word.
        FillerCase{"hmmm humm mmmm ahmed", "pt", std::nullopt, "hmmm humm mmmm ahmed"},
        // "um" is English only; the fallback list lacks it.
        FillerCase{"um dois", "pt", std::nullopt, "um dois"},
        FillerCase{"um dois", "auto", std::nullopt, "um dois"},
        FillerCase{"Äh, ja ähm gut", "de", std::nullopt, "ja gut"},
        FillerCase{"Хм, да", "ru", std::nullopt, "да"},
        // A custom list, even empty, replaces the built-in one.
        FillerCase{"hmm I think", "en", std::vector<std::string>{}, "hmm I think"},
        FillerCase{"tipo, hmm, assim", "pt", std::vector<std::string>{"tipo", "assim"}, "hmm,"},
        // Pattern characters in a custom word are literal.
        FillerCase{"axb a.b fim", "en", std::vector<std::string>{"a.b"}, "axb fim"},
        // Empty and blank custom words are ignored: commas and spaces survive.
        FillerCase{"Well, uh, yes. Done", "en", std::vector<std::string>{"", "   ", "\t", "uh"},
                   "Well, yes. Done"}));

TEST(FillerWords, SpacesAroundARemovedWordStayForTheCleanUp) {
  // Both spaces around the removed word remain; collapsing them is left to clean_whitespace.
  EXPECT_EQ(remove_filler_words("a hmm b", "pt", std::nullopt), "a  b");
}

// A word repeated three or more times in a row, ignoring case, becomes its first occurrence. Two
// in a row are kept. "the the the", "1 1 1" and "ão ão ão" are left alone by the rule as it
// stands.
TEST(TextCleanup, CollapseStutters) {
  struct Row {
    const char* spoken;
    const char* expected;
  };
  for (const Row& r : {Row{"I I I said", "I said"}, Row{"no no said", "no no said"},
                       Row{"the the the", "the the the"}, Row{"1 1 1", "1 1 1"},
                       Row{"Eu eu EU fui", "Eu fui"}, Row{"é é é é", "é"}, Row{"ão ão ão", "ão ão ão"},
                       Row{"a a a a b b b  c", "a b c"}, Row{"   ", "   "}, Row{"", ""}}) {
    EXPECT_EQ(collapse_stutters(r.spoken), r.expected) << "spoken: '" << r.spoken << "'";
  }
}

// Runs of spaces, no-break spaces, vertical tabs and NEL become one space, and the ends are
// trimmed. A tab between two letters stays, while leading or trailing tabs and newlines are
// removed.
TEST(TextCleanup, CleanWhitespace) {
  struct Row {
    const char* text;
    const char* expected;
  };
  for (const Row& r : {Row{"  a   b  ", "a b"}, Row{"a\u00A0\u00A0b", "a b"}, Row{"a\tb", "a\tb"},
                       Row{"\u2003x\u3000", "x"}, Row{"a\v\vb", "a b"}, Row{"a\u0085\u0085b", "a b"},
                       Row{" \t\n ", ""}, Row{"", ""}}) {
    EXPECT_EQ(clean_whitespace(r.text), r.expected);
  }
}

// No spell checker is set, so custom words use the plain correction. The first call shows filler
// removal, stutter collapse, custom-word correction and whitespace clean-up all acting on one
// text.
TEST(TextCorrection, AllStepsInOrder) {
  TextCorrectionOptions options;
  options.custom_words = kDefaultCustomWords;
  options.app_language = "pt-BR";
  EXPECT_EQ(correct_transcript("Hmm, o o o paciente fez ultra sonografia,  hoje. ", options),
            "o paciente fez ultrassonografia, hoje.");
  // Without custom words the other steps still run.
  options.custom_words.clear();
  // With no custom words, "ultra sonografia" stays split, while fillers, stutters and spacing are
  // still handled.
  EXPECT_EQ(correct_transcript("  hm  e e e  ultra sonografia ", options), "e ultra sonografia");
  EXPECT_EQ(correct_transcript(" \t ", options), "");
}

}  // namespace
}  // namespace murmel::transcription
