/*
 * Runs the correction steps in a fixed order, each on the previous step's output: custom words,
 * filler removal, stutter collapse, and whitespace clean-up last, which tidies the gaps the
 * earlier removals leave.
 */
#include "transcription/text_correction.h"

#include "transcription/custom_words.h"
#include "transcription/filler_words.h"
#include "transcription/text_cleanup.h"

namespace murmel::transcription {

std::string correct_transcript(std::string_view raw, const TextCorrectionOptions& options) {
  std::string text = options.custom_words.empty()
                         ? std::string(raw)
                         : apply_custom_words(raw, options.custom_words, options.word_correction_threshold,
                                                options.spell_checker.get());
  text = remove_filler_words(text, options.app_language, options.custom_filler_words);
  text = collapse_stutters(text);
  return clean_whitespace(text);
}

}  // namespace murmel::transcription
