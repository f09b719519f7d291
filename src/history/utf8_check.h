#pragma once
// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
#include <string_view>

namespace murmel::history {

bool is_valid_utf8(std::string_view text);

}  // namespace murmel::history
