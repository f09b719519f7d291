#pragma once
// UTF-8 helpers: validity and conversion to UTF-16 code units.
#include <optional>
#include <string>
#include <string_view>

namespace murmel::util {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// UTF-16 code units of valid UTF-8 text (characters above U+FFFF as surrogate
// pairs); none when the text is not valid UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);

// The scalar values of any bytes: each maximal ill-formed subsequence
// becomes one U+FFFD, as decoders that replace rather than reject do.
std::u32string decode_utf8_lossy(std::string_view bytes);
// The same, encoded back as (now valid) UTF-8.
std::string utf8_lossy(std::string_view bytes);
std::string encode_utf8(char32_t scalar);

}  // namespace murmel::util
