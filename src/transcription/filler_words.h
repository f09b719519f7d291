#pragma once
// Removal of hesitation sounds ("uh", "hmm", ...) from a transcript.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::transcription {

// The built-in list for an interface language ("pt-BR" and "pt_PT" pick "pt").
std::vector<std::string> filler_words_for_language(std::string_view app_language);

// Deletes each filler word as a whole word, case-insensitively, with one comma
// or period right after it. `custom_filler_words`, when present (even empty),
// replaces the built-in list; entries that are empty or only white space are
// ignored. The spaces around a removed word stay for clean_whitespace.
std::string remove_filler_words(std::string_view text, std::string_view app_language,
                                const std::optional<std::vector<std::string>>& custom_filler_words);

}  // namespace murmel::transcription
