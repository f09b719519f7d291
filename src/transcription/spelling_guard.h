#pragma once
// Keeps custom-word correction off words that are spelled correctly in the
// dictation language: the correction exists to repair the recogniser's
// misspellings of rare terms, not to turn "antipiréticos" into "antibiótico".
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transcription/spell_checker.h"

namespace murmel::transcription {

class SpellingGuard {
 public:
  // `checker` (not owned) may be null: then every match stands. `words` are
  // the transcript's words as spoken and must outlive the guard.
  SpellingGuard(const SpellChecker* checker, const std::vector<std::string_view>& words);

  // Whether the span of `length` words from `start`, whose candidate (cores
  // lower-cased and joined) matched the custom word with key `key`, may be
  // replaced by it:
  // - a correctly spelled single word only by the word it already is up to
  //   letter case and accents ("DIAGNOSTICO" by "diagnóstico");
  // - a span of correctly spelled words only when their joined form is within
  //   two edits of the key, accents and hyphens set aside ("eletro cardiograma");
  // - anything holding a misspelled word, always.
  bool allows(std::size_t start, std::size_t length, std::string_view candidate, std::string_view key);

 private:
  bool is_correct(std::size_t word);

  const SpellChecker* checker_;
  const std::vector<std::string_view>& words_;
  std::unordered_map<std::string_view, bool> verdicts_;  // by word as spoken, views into words_
};

}  // namespace murmel::transcription
