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

}  // namespace murmel::util
