#pragma once
// The four text steps a raw transcript goes through, in order.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/spell_checker.h"

namespace murmel::transcription {

struct TextCorrectionOptions {
  std::vector<std::string> custom_words;
  double word_correction_threshold = 0.18;
  std::optional<std::vector<std::string>> custom_filler_words;
  std::string app_language;
  // The spell checker of `app_language`; none: custom words are corrected
  // without regard to spelling.
  std::shared_ptr<const SpellChecker> spell_checker;
};

// Custom words (only when the list is not empty), filler words, stutters,
// whitespace.
std::string correct_transcript(std::string_view raw, const TextCorrectionOptions& options);

}  // namespace murmel::transcription
