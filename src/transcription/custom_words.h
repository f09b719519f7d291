#pragma once
// Custom-word correction: words that sound or look like one of the user's
// custom words (by default clinical terms) are replaced by that word.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transcription/spell_checker.h"

namespace murmel::transcription {

// The custom word lower-cased, with every U+0020 removed.
std::string custom_word_key(std::string_view custom_word);

// Leading and trailing runs of characters that are not alphanumeric. A word
// made only of such characters gives the whole word as both runs.
std::pair<std::string_view, std::string_view> extract_punctuation(std::string_view word);

// Corrects `text` towards `custom_words` (stored order decides ties). Spans of
// three, two and one words are tried; a longer span wins only when it scores
// strictly better than every shorter span inside it that matches on its own,
// so that a correct neighbouring word is never absorbed. With a spell checker
// (not owned; may be null), words it accepts are corrected only as
// SpellingGuard allows. Words are joined with single spaces in the result.
std::string apply_custom_words(std::string_view text, const std::vector<std::string>& custom_words,
                               double threshold, const SpellChecker* spell_checker = nullptr);

}  // namespace murmel::transcription
