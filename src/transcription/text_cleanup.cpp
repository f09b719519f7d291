/*
 * Post-processing of transcript text: collapse_stutters drops repeated short words, and
 * clean_whitespace folds runs of white space with an ICU regex and then trims the ends. Both are
 * pure functions over UTF-8, and the regex is compiled once and shared.
 */
#include "transcription/text_cleanup.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "transcription/unicode_text.h"

namespace murmel::transcription {

std::string collapse_stutters(std::string_view text) {
  const std::vector<std::string_view> words = split_words(text);
  if (words.empty()) return std::string(text);
  std::vector<std::string> lower;
  lower.reserve(words.size());
  for (const auto word : words) lower.push_back(to_lower(word));

  std::vector<std::string_view> out;
  out.reserve(words.size());
  std::size_t i = 0;
  while (i < words.size()) {
    const std::u32string chars = to_code_points(lower[i]);
    // The limit counts UTF-8 bytes of the lower-cased word, so "a" or "to" qualify, while a
    // two-letter word with a multibyte letter does not.
    const bool short_alpha =
        lower[i].size() <= 2 && std::all_of(chars.begin(), chars.end(), is_alphabetic);
    std::size_t run = 1;
    if (short_alpha)
      while (i + run < words.size() && lower[i + run] == lower[i]) ++run;
    out.push_back(words[i]);
    i += run >= 3 ? run : 1;
  }
  return join_words(out);
}

namespace {

// "\s{2,}" over the Unicode White_Space property (ICU's \s leaves out U+000B
// and U+0085). Compiled once; a RegexPattern may be shared between threads.
const icu::RegexPattern* multi_space_pattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(u"\\p{White_Space}{2,}"), 0, parse_error, status));
    // If compilation fails, the null pattern makes clean_whitespace skip the collapse and only
    // trim.
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
  }();
  return pattern.get();
}

}  // namespace

std::string clean_whitespace(std::string_view text) {
  auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  if (const auto* pattern = multi_space_pattern()) {
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(s, status));
    if (U_SUCCESS(status) && matcher) {
      icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(u" "), status);
      // On any ICU error the text without replacements is kept, so the input is still returned,
      // trimmed.
      if (U_SUCCESS(status)) s = std::move(replaced);
    }
  }
  std::string out;
  s.toUTF8String(out);
  return std::string(trim_white_space(out));
}

}  // namespace murmel::transcription
