#pragma once
// Spelling check of the dictation language, so that custom-word correction
// leaves correctly spelled words alone.
#include <memory>
#include <string_view>

namespace murmel::transcription {

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // True when `word` (UTF-8, one word without surrounding punctuation, in the
  // casing it was spoken) is correctly spelled. Safe to call from any thread.
  virtual bool is_correct(std::string_view word) const = 0;
};

// The spell checker of an interface language, chosen from `app_language`.
class SpellCheckers {
 public:
  virtual ~SpellCheckers() = default;
  // None when no dictionary serves the language. A dictionary is loaded on its
  // first use and kept; safe to call from any thread.
  virtual std::shared_ptr<const SpellChecker> for_language(std::string_view app_language) = 0;
};

}  // namespace murmel::transcription
