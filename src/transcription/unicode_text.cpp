/*
 * Implements the UTF-8 helpers over ICU. next_code_point decodes one character at a time, and
 * splitting, trimming and classification build on it using byte offsets into the original text, so
 * the views they return stay valid. Case conversion and accent folding take a byte-wise path for
 * pure ASCII and otherwise round-trip through ICU's UTF-16 UnicodeString with root-locale rules.
 */
#include "transcription/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace murmel::transcription {

// U8_NEXT moves i past the sequence and sets c negative when it is ill-formed. Example: "é" as C3
// A9 at offset 0 gives U+00E9 and offset 2.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // U8_NEXT works on int32_t offsets; transcripts are far below that size.
  auto i = static_cast<std::int32_t>(offset);
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  offset = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  // One slot per byte is the most code points the text can hold.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(next_code_point(text, i));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // U8_APPEND fails for values it cannot encode, such as surrogates or values above U+10FFFF.
  // U+FFFD always encodes, so the recursion stops after one step.
  if (error) {
    append_utf8(out, U'\uFFFD');
    return;
  }
  out.append(buffer, static_cast<std::size_t>(length));
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  // Digits, letter numbers like the Roman numeral Ⅻ and other numbers like '½' count as well.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_upper_case(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    // Each step keeps the byte offset from before decoding, so a word ends exactly where its first
    // white-space character starts. Example: "ab  c" gives "ab" and "c", and the run of spaces
    // yields no empty word.
    const std::size_t at = i;
    const bool space = is_white_space(next_code_point(text, i));
    if (space && in_word) {
      words.push_back(text.substr(start, at - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = at;
      in_word = true;
    }
  }
  // A word that runs to the end of the text has no closing space, so it is added here.
  if (in_word) words.push_back(text.substr(start));
  return words;
}

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_ascii(std::string_view text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

std::string to_lower(std::string_view text) {
  // ASCII needs no tables; most transcript words take this path.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  auto s = from_utf8(text);
  s.toLower(icu::Locale::getRoot());
  return to_utf8(s);
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
  }
  auto s = from_utf8(text);
  s.toUpper(icu::Locale::getRoot());
  return to_utf8(s);
}

std::string fold_case_and_accents(std::string_view text) {
  // ASCII carries no accents, so lowering is all that is needed.
  if (is_ascii(text)) return to_lower(text);
  auto s = from_utf8(text);
  s.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // On any ICU failure the lowered text comes back with its accents kept.
  if (U_FAILURE(status)) return to_utf8(s);
  icu::UnicodeString decomposed = nfd->normalize(s, status);
  if (U_FAILURE(status)) return to_utf8(s);
  icu::UnicodeString bare;
  // char32At gives the whole character at i, and U16_LENGTH steps over its one or two UTF-16
  // units. Example: "ã" decomposes to 'a' plus U+0303, a nonspacing mark, so only 'a' is kept.
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    i += U16_LENGTH(c);
  }
  return to_utf8(bare);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  // end tracks the offset just past the last non-space character. It starts at begin, so an
  // all-space text gives an empty view.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (!is_white_space(next_code_point(text, i))) end = i;
  }
  return text.substr(begin, end - begin);
}

template <class Words>
static std::string join_impl(const Words& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A space goes before every word but the first, and an empty list gives an empty string.
    if (i) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

std::string join_words(const std::vector<std::string_view>& words) { return join_impl(words); }
std::string join_words(const std::vector<std::string>& words) { return join_impl(words); }

}  // namespace murmel::transcription
