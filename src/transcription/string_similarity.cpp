#include "transcription/string_similarity.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "transcription/unicode_text.h"

namespace murmel::transcription {

std::size_t levenshtein_within(std::u32string_view a, std::u32string_view b, std::size_t limit) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > limit) return limit + 1;
  if (b.empty()) return a.size();
  // One row over the shorter string; on the stack for word-sized input.
  constexpr std::size_t kStackRow = 64;
  std::size_t stack_row[kStackRow];
  std::vector<std::size_t> heap_row;
  std::size_t* row = stack_row;
  if (b.size() + 1 > kStackRow) {
    heap_row.resize(b.size() + 1);
    row = heap_row.data();
  }
  // Only cells within `limit` of the diagonal can lead to a distance within
  // the limit; everything outside the band counts as "too far" (limit + 1).
  const std::size_t too_far = limit + 1;
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = std::min(j, too_far);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t lo = i > limit ? i - limit : 1;
    const std::size_t hi = std::min(b.size(), i + limit);
    if (lo > hi) return too_far;
    std::size_t diagonal = row[lo - 1];
    row[lo - 1] = lo == 1 ? std::min(i, too_far) : too_far;
    std::size_t row_min = too_far;
    for (std::size_t j = lo; j <= hi; ++j) {
      const std::size_t above = row[j];
      const std::size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute, too_far});
      diagonal = above;
      row_min = std::min(row_min, row[j]);
    }
    // Row minima never decrease, so the final distance is at least this.
    if (row_min > limit) return too_far;
  }
  return row[b.size()];
}

std::size_t levenshtein(std::u32string_view a, std::u32string_view b) {
  return levenshtein_within(a, b, std::max(a.size(), b.size()));
}

namespace {

char32_t soundex_symbol(char32_t c) {
  switch (c) {
    case U'b': case U'f': case U'p': case U'v':
      return U'1';
    case U'c': case U'g': case U'j': case U'k': case U'q': case U's': case U'x': case U'z':
      return U'2';
    case U'd': case U't':
      return U'3';
    case U'l':
      return U'4';
    case U'm': case U'n':
      return U'5';
    case U'r':
      return U'6';
    case U'h': case U'w':
      return U'9';
    default:
      return U'0';
  }
}

}  // namespace

std::u32string soundex_code(std::u32string_view text) {
  std::u32string sequence;
  sequence.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t symbol = i == 0 ? text[0] : soundex_symbol(text[i]);
    if (symbol != U'9') sequence.push_back(symbol);
  }
  // Runs are merged over the whole sequence, the kept first character included;
  // it is compared as a character, so a letter never merges with a digit code.
  sequence.erase(std::unique(sequence.begin(), sequence.end()), sequence.end());
  std::erase(sequence, U'0');
  sequence.resize(4, U'0');
  return sequence;
}

std::string soundex_code(std::string_view text) {
  std::u32string code = soundex_code(std::u32string_view(to_code_points(text)));
  std::string out;
  for (const char32_t c : code) append_utf8(out, c);
  return out;
}

}  // namespace murmel::transcription
