/*
 * Removes hesitation sounds from a transcript. A built-in list is chosen by the language part of
 * an interface-language setting, or a caller's own list replaces it. Each word becomes a
 * case-insensitive whole-word ICU regular expression that also takes one following comma or
 * period. The text is converted to UTF-16 once, and each word's pattern runs on the result of the
 * previous one before the final text is converted back to UTF-8.
 */
#include "transcription/filler_words.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

#include "transcription/unicode_text.h"

namespace murmel::transcription {

std::vector<std::string> filler_words_for_language(std::string_view app_language) {
  // Only the part before the first '-' or '_' counts, and the comparison is case-sensitive:
  // "pt-BR" gives "pt", while "EN" or an empty setting falls through to the default list.
  const std::string_view key = app_language.substr(0, app_language.find_first_of("-_"));
  if (key == "en") return {"uh", "um", "uhm", "umm", "uhh", "uhhh", "ah", "hmm", "hm", "mmm", "mm", "mh", "eh", "ehh", "ha"};
  if (key == "es") return {"ehm", "mmm", "hmm", "hm"};
  if (key == "pt") return {"ahm", "hmm", "mmm", "hm"};
  if (key == "fr") return {"euh", "hmm", "hm", "mmm"};
  if (key == "de") return {"äh", "ähm", "hmm", "hm", "mmm"};
  if (key == "it" || key == "cs") return {"ehm", "hmm", "mmm", "hm"};
  if (key == "ru" || key == "uk") return {"хм", "ммм", "hmm", "mmm"};
  if (key == "pl" || key == "tr" || key == "vi") return {"hmm", "mmm", "hm"};
  if (key == "ar" || key == "ja" || key == "ko" || key == "zh") return {"hmm", "mmm"};
  // Languages not named above get this general list.
  return {"uh", "uhm", "umm", "uhh", "uhhh", "ah", "hmm", "hm", "mmm", "mm", "mh", "ehh"};
}

namespace {

// Every ASCII character that is not a letter or digit is escaped; ICU reads a
// backslash before such a character as the character itself.
std::string escape_pattern(std::string_view word) {
  std::string out;
  for (const char ch : word) {
    const auto u = static_cast<unsigned char>(ch);
    // Bytes of 0x80 and above pass unescaped, so the bytes of a multi-byte UTF-8 character are
    // never split by a backslash.
    const bool plain = u >= 0x80 || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    // Space, control characters and DEL get no backslash; any other ASCII punctuation does, so
    // "c++" becomes "c\+\+".
    if (!plain && u > 0x20 && u != 0x7F) out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

bool only_white_space(std::string_view word) { return trim_white_space(word).empty(); }

}  // namespace

std::string remove_filler_words(std::string_view text, std::string_view app_language,
                                const std::optional<std::vector<std::string>>& custom_filler_words) {
  // A present but empty custom list removes nothing; it does not fall back to the built-in list.
  const std::vector<std::string> words =
      custom_filler_words ? *custom_filler_words : filler_words_for_language(app_language);
  auto current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  for (const std::string& word : words) {
    // An empty word would delete every comma and period after a word; a blank
    // one would glue words together.
    if (only_white_space(word)) continue;
    // For "um" the pattern is "(?i)\bum\b[,.]?", so "Um, so" becomes " so", and "umm" stays whole
    // because "m" after "um" leaves no word boundary.
    const std::string pattern = "(?i)\\b" + escape_pattern(word) + "\\b[,.]?";
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), 0, parse_error, status));
    // A pattern ICU rejects leaves the text unchanged for that word.
    if (U_FAILURE(status) || !compiled) continue;  // a custom word that cannot compile is skipped
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(current, status));
    if (U_FAILURE(status) || !matcher) continue;
    icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
    // If the replacement fails, the text from the previous word is kept and the next word is
    // tried.
    if (U_SUCCESS(status)) current = std::move(replaced);
  }
  std::string out;
  current.toUTF8String(out);
  return out;
}

}  // namespace murmel::transcription
