#pragma once
// The few Unicode facts the token text needs, over UTF-8 strings.
#include <cstddef>
#include <string_view>

namespace sondrel::detail {

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8 and moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The White_Space property.
bool is_whitespace(char32_t c);
// A word character as Unicode regular expressions define it: Alphabetic,
// marks, decimal digits, connector punctuation, join controls.
bool is_word_char(char32_t c);

// `text` without trailing White_Space characters (valid UTF-8 expected).
std::string_view trim_end(std::string_view text);

}  // namespace sondrel::detail
