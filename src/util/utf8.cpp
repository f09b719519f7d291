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
  if (at + extra >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) return false;
    out = (out << 6) | (b & 0x3F);
  }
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
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

}  // namespace murmel::util
