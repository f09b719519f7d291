#pragma once
// The last two text steps: stutter collapse and whitespace clean-up.
#include <string>
#include <string_view>

namespace murmel::transcription {

// A word of at most two bytes, all alphabetic, said three or more times in a
// row (case-insensitively) is kept once. Words are rejoined with single spaces;
// a text without words is returned unchanged.
std::string collapse_stutters(std::string_view text);

// Runs of two or more white-space characters become one space; white space at
// both ends is removed.
std::string clean_whitespace(std::string_view text);

}  // namespace murmel::transcription
