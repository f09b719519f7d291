/*
 * Decodes UTF-8 in two ways. next_scalar is strict: it reads one scalar and fails on any
 * ill-formed byte, so is_valid_utf8 and utf8_to_utf16 reject whole texts. decode_utf8_lossy
 * instead replaces each ill-formed part with U+FFFD and goes on. encode_utf8 writes scalars back,
 * and utf8_lossy chains the two.
 */
#include "util/utf8.h"

#include <cstdint>

namespace murmel::util {
namespace {

// Decodes one scalar value at `at`; returns false on malformed input.
bool next_scalar(std::string_view s, std::size_t& at, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(at);
  int extra = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    out = b0;
    ++at;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, out = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, out = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, out = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The last continuation byte sits at at + extra, so that index must be below the size: a lone E2
  // at the end fails here.
  if (at + extra >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) return false;
    out = (out << 6) | (b & 0x3F);
  }
  // Overlong forms fail the minimum, e.g. C0 80 decodes to 0, below 0x80; surrogates and values
  // past U+10FFFF fail too.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
  at += extra + 1;
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  char32_t c;
  while (at < text.size())
    if (!next_scalar(text, at, c)) return false;
  return true;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t at = 0;
  char32_t c;
  while (at < text.size()) {
    if (!next_scalar(text, at, c)) return std::nullopt;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600; its high ten bits 0x3D give 0xD83D, and its low
      // ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

}  // namespace murmel::util

namespace murmel::util {

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++at;
      continue;
    }
    // Lead byte: number of continuation bytes and the range the first one
    // must fall in (which rules out overlong forms, surrogates and > U+10FFFF).
    int extra = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, value = b0 & 0x0F;
      // E0 needs a second byte from A0 up, ruling out overlong three-byte forms; ED stops at 9F,
      // ruling out surrogates D800 to DFFF.
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, value = b0 & 0x07;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      // C0, C1, F5 to FF and stray continuation bytes 80 to BF each become one U+FFFD.
      out.push_back(0xFFFD);
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    bool complete = true;
    for (int i = 0; i < extra; ++i, ++next) {
      if (next >= bytes.size()) {
        complete = false;
        break;
      }
      const std::uint8_t b = byte(next);
      const std::uint8_t lo = i == 0 ? low : 0x80;
      const std::uint8_t hi = i == 0 ? high : 0xBF;
      if (b < lo || b > hi) {
        complete = false;
        break;
      }
      value = (value << 6) | (b & 0x3F);
    }
    out.push_back(complete ? value : char32_t{0xFFFD});
    // On a bad continuation byte, next points at it and leaves it unconsumed: E2 82 41 gives one
    // U+FFFD and then 'A'. A sequence cut off at the end also gives one U+FFFD.
    at = next;
  }
  return out;
}

// Expects a scalar value; anything at or above 0x10000 takes the four-byte form.
std::string encode_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char32_t c : decode_utf8_lossy(bytes)) out += encode_utf8(c);
  return out;
}

}  // namespace murmel::util
