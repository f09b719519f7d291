#pragma once
// UTF-8 helpers on ICU's character properties for the transcript text steps.
// Invalid UTF-8 bytes read as U+FFFD, one byte each, so no input can fault.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::transcription {

// Decodes the code point at `offset` and moves `offset` past it.
char32_t next_code_point(std::string_view text, std::size_t& offset);

std::u32string to_code_points(std::string_view text);
void append_utf8(std::string& out, char32_t c);

bool is_white_space(char32_t c);    // Unicode White_Space
bool is_alphabetic(char32_t c);     // Unicode Alphabetic
bool is_alphanumeric(char32_t c);   // Alphabetic, or general category Nd, Nl, No
bool is_upper_case(char32_t c);     // Unicode Uppercase

// Maximal runs of characters that are not White_Space; views into `text`.
std::vector<std::string_view> split_words(std::string_view text);

// Unicode default full case conversions (one character may become several).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Lower-cased, with the accents taken off the letters ("Ação" gives "acao"):
// canonical decomposition without its nonspacing marks.
std::string fold_case_and_accents(std::string_view text);

// `text` without White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// Joins with single spaces.
std::string join_words(const std::vector<std::string_view>& words);
std::string join_words(const std::vector<std::string>& words);

}  // namespace murmel::transcription
