#include "transcription/custom_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "transcription/spelling_guard.h"
#include "transcription/string_similarity.h"
#include "transcription/unicode_text.h"

namespace murmel::transcription {

std::string custom_word_key(std::string_view custom_word) {
  std::string key = to_lower(custom_word);
  std::erase(key, ' ');
  return key;
}

std::pair<std::string_view, std::string_view> extract_punctuation(std::string_view word) {
  std::size_t prefix_end = 0;
  while (prefix_end < word.size()) {
    std::size_t next = prefix_end;
    if (is_alphanumeric(next_code_point(word, next))) break;
    prefix_end = next;
  }
  if (prefix_end == word.size()) return {word, word};
  // End of the last alphanumeric character.
  std::size_t suffix_begin = prefix_end;
  for (std::size_t i = prefix_end; i < word.size();) {
    if (is_alphanumeric(next_code_point(word, i))) suffix_begin = i;
  }
  return {word.substr(0, prefix_end), word.substr(suffix_begin)};
}

namespace {

constexpr std::size_t kMaxCandidateBytes = 50;
constexpr std::size_t kMaxSpan = 3;

// Characters counted in 64 buckets. Levenshtein distance is at least the
// number of characters of either string that the other cannot match, and
// merging characters into buckets only lowers that count, so the bound stays
// safe while it rules most keys out before the full distance is computed.
using Histogram = std::array<std::uint16_t, 64>;

Histogram histogram_of(std::u32string_view chars) {
  Histogram h{};
  for (const char32_t c : chars) ++h[c % 64];
  return h;
}

std::size_t distance_lower_bound(const Histogram& a, const Histogram& b) {
  std::size_t only_a = 0;
  std::size_t only_b = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] > b[i]) only_a += a[i] - b[i];
    else only_b += b[i] - a[i];
  }
  return std::max(only_a, only_b);
}

struct Key {
  std::size_t word_index;  // into custom_words
  std::size_t bytes;
  std::u32string chars;
  std::u32string soundex;
  Histogram histogram;
};

struct Match {
  std::size_t word_index;
  double score;
};

// The word without non-alphanumeric characters at either end, lower-cased.
std::string core_of(std::string_view word) {
  auto [prefix, suffix] = extract_punctuation(word);
  if (prefix.size() == word.size()) return {};
  return to_lower(word.substr(prefix.size(), word.size() - prefix.size() - suffix.size()));
}

std::optional<Match> best_key(const std::string& candidate, const std::vector<Key>& keys, double threshold) {
  if (candidate.empty() || candidate.size() > kMaxCandidateBytes) return std::nullopt;
  std::u32string chars;
  std::u32string soundex;
  Histogram histogram{};
  std::optional<Match> best;
  for (const Key& key : keys) {
    const std::size_t m = std::max(candidate.size(), key.bytes);
    const double difference = std::fabs(static_cast<double>(candidate.size()) - static_cast<double>(key.bytes));
    if (difference > std::max(0.25 * static_cast<double>(m), 2.0)) continue;
    // Decoded and coded only once a key passes the cheap length filter.
    if (chars.empty()) {
      chars = to_code_points(candidate);
      soundex = soundex_code(std::u32string_view(chars));
      histogram = histogram_of(chars);
    }
    const bool sounds_alike = soundex == key.soundex;
    // The largest distance that could still beat the threshold and the best so
    // far; a key that needs more is not worth the full computation.
    const double bound = std::min(threshold, best ? best->score : threshold);
    const double factor = sounds_alike ? 0.3 : 1.0;
    // No distance exceeds the longer word's length, so a larger bound (from a
    // hand-edited threshold) is cut there before it becomes an integer.
    const double max_distance = std::min(bound * static_cast<double>(m) / factor, static_cast<double>(m) + 1.0);
    if (!(max_distance > 0.0)) continue;
    const auto limit = static_cast<std::size_t>(std::ceil(max_distance));
    if (distance_lower_bound(histogram, key.histogram) > limit) continue;
    const std::size_t distance = levenshtein_within(chars, key.chars, limit);
    if (distance > limit) continue;
    double score = static_cast<double>(distance) / static_cast<double>(m);
    if (sounds_alike) score *= 0.3;
    if (score < threshold && (!best || score < best->score)) best = Match{key.word_index, score};
  }
  return best;
}

std::string cased_like(std::string_view spoken, const std::string& custom_word) {
  std::u32string spoken_chars = to_code_points(spoken);
  if (std::all_of(spoken_chars.begin(), spoken_chars.end(), is_upper_case)) return to_upper(custom_word);
  if (!spoken_chars.empty() && is_upper_case(spoken_chars.front())) {
    std::size_t rest = 0;
    const char32_t first = next_code_point(custom_word, rest);
    std::string first_text;
    append_utf8(first_text, first);
    const std::string upper = to_upper(first_text);
    std::size_t upper_end = 0;
    next_code_point(upper, upper_end);
    return upper.substr(0, upper_end) + custom_word.substr(rest);
  }
  return custom_word;
}

// Scores of every span, computed on first use.
class SpanScores {
 public:
  SpanScores(const std::vector<std::string_view>& words, const std::vector<Key>& keys, double threshold)
      : keys_(keys), threshold_(threshold), memo_(words.size() * kMaxSpan) {
    cores_.reserve(words.size());
    for (const auto word : words) cores_.push_back(core_of(word));
  }

  const std::optional<Match>& at(std::size_t start, std::size_t length) {
    auto& slot = memo_[start * kMaxSpan + (length - 1)];
    if (!slot) slot = best_key(candidate(start, length), keys_, threshold_);
    return *slot;
  }

  // The span's cores joined: what is compared with the keys.
  std::string candidate(std::size_t start, std::size_t length) const {
    std::string joined;
    for (std::size_t i = start; i < start + length; ++i) joined += cores_[i];
    return joined;
  }

  // True when the span scores strictly below every shorter span inside it
  // that finds a key by itself.
  bool beats_inner_spans(std::size_t start, std::size_t length, double score) {
    for (std::size_t inner = 1; inner < length; ++inner)
      for (std::size_t s = start; s + inner <= start + length; ++s)
        if (const auto& match = at(s, inner); match && match->score <= score) return false;
    return true;
  }

 private:
  const std::vector<Key>& keys_;
  double threshold_;
  std::vector<std::string> cores_;
  std::vector<std::optional<std::optional<Match>>> memo_;
};

}  // namespace

std::string apply_custom_words(std::string_view text, const std::vector<std::string>& custom_words,
                               double threshold, const SpellChecker* spell_checker) {
  std::vector<Key> keys;
  keys.reserve(custom_words.size());
  for (std::size_t i = 0; i < custom_words.size(); ++i) {
    std::string key = custom_word_key(custom_words[i]);
    // An empty key would have no sound code and match nothing sensibly.
    if (key.empty()) continue;
    std::u32string chars = to_code_points(key);
    std::u32string soundex = soundex_code(std::u32string_view(chars));
    const Histogram histogram = histogram_of(chars);
    keys.push_back(Key{i, key.size(), std::move(chars), std::move(soundex), histogram});
  }

  const std::vector<std::string_view> words = split_words(text);
  SpanScores scores(words, keys, threshold);
  SpellingGuard guard(spell_checker, words);
  std::vector<std::string> out;
  out.reserve(words.size());
  std::size_t i = 0;
  while (i < words.size()) {
    bool replaced = false;
    for (std::size_t length = kMaxSpan; length >= 1 && !replaced; --length) {
      if (i + length > words.size()) continue;
      const auto& match = scores.at(i, length);
      if (!match) continue;
      if (length > 1 && !scores.beats_inner_spans(i, length, match->score)) continue;
      if (!guard.allows(i, length, scores.candidate(i, length), custom_word_key(custom_words[match->word_index])))
        continue;
      const std::string_view first = words[i];
      const std::string_view last = words[i + length - 1];
      std::string replacement(extract_punctuation(first).first);
      replacement += cased_like(first, custom_words[match->word_index]);
      replacement += extract_punctuation(last).second;
      out.push_back(std::move(replacement));
      i += length;
      replaced = true;
    }
    if (!replaced) out.emplace_back(words[i++]);
  }
  return join_words(out);
}

}  // namespace murmel::transcription
