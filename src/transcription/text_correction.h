#pragma once
// The four text steps a raw transcript goes through, in order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::transcription {

struct TextCorrectionOptions {
  std::vector<std::string> custom_words;
  double word_correction_threshold = 0.18;
  std::optional<std::vector<std::string>> custom_filler_words;
  std::string app_language;
};

// Custom words (only when the list is not empty), filler words, stutters,
// whitespace.
std::string correct_transcript(std::string_view raw, const TextCorrectionOptions& options);

}  // namespace murmel::transcription
