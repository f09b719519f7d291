#include "transcription/spelling_guard.h"

#include "transcription/custom_words.h"
#include "transcription/string_similarity.h"
#include "transcription/unicode_text.h"

namespace murmel::transcription {
namespace {

constexpr std::size_t kMaxSpanEdits = 2;

bool is_hyphen(char32_t c) { return c == U'-' || c == U'\u2010' || c == U'\u2011'; }

std::u32string folded_without_hyphens(std::string_view text) {
  std::u32string chars = to_code_points(fold_case_and_accents(text));
  std::erase_if(chars, is_hyphen);
  return chars;
}

}  // namespace

SpellingGuard::SpellingGuard(const SpellChecker* checker, const std::vector<std::string_view>& words)
    : checker_(checker), words_(words) {}

bool SpellingGuard::allows(std::size_t start, std::size_t length, std::string_view candidate, std::string_view key) {
  if (!checker_) return true;
  // The closeness tests come first: they are cheaper than a dictionary lookup,
  // and a span that passes them is taken whatever the dictionary says.
  const bool close = length == 1 ? fold_case_and_accents(candidate) == fold_case_and_accents(key)
                                 : levenshtein_within(folded_without_hyphens(candidate), folded_without_hyphens(key),
                                                      kMaxSpanEdits) <= kMaxSpanEdits;
  if (close) return true;
  for (std::size_t i = start; i < start + length; ++i)
    if (!is_correct(i)) return true;
  return false;
}

bool SpellingGuard::is_correct(std::size_t word) {
  const std::string_view spoken = words_[word];
  const auto [prefix, suffix] = extract_punctuation(spoken);
  // Only punctuation: nothing that could be misspelled.
  if (prefix.size() == spoken.size()) return true;
  const std::string_view core = spoken.substr(prefix.size(), spoken.size() - prefix.size() - suffix.size());
  // A lookup can take tens of microseconds; a word said twice is looked up once.
  auto it = verdicts_.find(core);
  if (it == verdicts_.end()) it = verdicts_.emplace(core, checker_->is_correct(core)).first;
  return it->second;
}

}  // namespace murmel::transcription
