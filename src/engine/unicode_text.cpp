/*
 * Checks and decodes UTF-8 byte strings and classifies code points through ICU's character
 * properties. is_valid_utf8 is the gate: next_code_point and trim_end assume its rules already
 * hold and check nothing themselves. trim_end walks forward with next_code_point and
 * is_whitespace, so all three share one decoding.
 */
#include "engine/unicode_text.h"

#include <unicode/uchar.h>


namespace sondrel::detail {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  auto continuation = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      unsigned char b1 = byte(i + 1);
      // E0 9F BF would decode to U+07FF, which fits in two bytes, so a three-byte form must have
      // its second byte at 0xA0 or above.
      if (b == 0xE0 && b1 < 0xA0) return false;  // overlong
      // ED A0 through ED BF would decode to U+D800 to U+DFFF, the UTF-16 surrogates.
      if (b == 0xED && b1 > 0x9F) return false;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      unsigned char b1 = byte(i + 1);
      if (b == 0xF0 && b1 < 0x90) return false;  // overlong
      if (b == 0xF4 && b1 > 0x8F) return false;  // above U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Takes the payload bits of the lead byte and shifts in six bits per continuation byte, e.g. C3 A9
// gives 0x03, then (0x03 << 6) | 0x29 = U+00E9. A sequence cut short by the end of the text stops
// there with the bits read so far.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto b = static_cast<unsigned char>(text[pos]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++pos;
  for (int k = 0; k < extra && pos < text.size(); ++k, ++pos)
    c = (c << 6) | (static_cast<unsigned char>(text[pos]) & 0x3F);
  return c;
}

bool is_whitespace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

bool is_word_char(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || u_hasBinaryProperty(cp, UCHAR_JOIN_CONTROL)) return true;
  switch (u_charType(cp)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION: return true;
    default: return false;
  }
}

// For "word \r", `keep` is 4 after the last letter and never moves again, so "word" is returned;
// empty or all-whitespace text returns an empty view.
std::string_view trim_end(std::string_view text) {
  // Scan forward (UTF-8 cannot be decoded backwards cheaply without care) and
  // remember where the last non-whitespace character ends.
  std::size_t pos = 0;
  std::size_t keep = 0;
  while (pos < text.size()) {
    char32_t c = next_code_point(text, pos);
    if (!is_whitespace(c)) keep = pos;
  }
  return text.substr(0, keep);
}

}  // namespace sondrel::detail
