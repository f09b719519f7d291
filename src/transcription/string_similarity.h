#pragma once
// The two similarity measures of custom-word correction.
#include <cstddef>
#include <string>
#include <string_view>

namespace murmel::transcription {

// Edit distance counted in Unicode scalar values (insert, delete, substitute: 1 each).
std::size_t levenshtein(std::u32string_view a, std::u32string_view b);
// The same, but gives up once the distance must exceed `limit`: the result is
// exact when it is at most `limit`, otherwise some value above `limit`.
std::size_t levenshtein_within(std::u32string_view a, std::u32string_view b, std::size_t limit);

// A Soundex variant, not American Soundex: the first character is kept as it is
// (no case change), only lower-case ASCII letters carry codes, h and w vanish
// before runs are merged, and the code is exactly four symbols.
std::u32string soundex_code(std::u32string_view text);
std::string soundex_code(std::string_view text);

}  // namespace murmel::transcription
