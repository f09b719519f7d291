/*
 * Reads the vocabulary into a table indexed by token id and turns id sequences back into text.
 * load_vocab reads the whole file into memory and hands it to parse_vocab, which turns running out
 * of memory into an i/o error; parse_lines checks the UTF-8, collects (id, token) pairs, then
 * sizes the table by the largest id. decode_text joins the token texts looked up in that table and
 * rebuilds the spacing with the Unicode helpers.
 */
#include "engine/vocabulary.h"

#include "engine/package_log.h"
#include "engine/unicode_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace sondrel {
namespace {

constexpr std::string_view kBlankToken = "<blk>";
// The three-byte UTF-8 form of U+2581, which the vocabulary uses where a word begins.
constexpr std::string_view kWordPieceMarker = "\xE2\x96\x81";  // U+2581, stands for a space

// An unsigned decimal number with an optional leading "+"; none when the text
// is not one or names an id above kMaxTokenId.
std::optional<std::uint64_t> parse_id(std::string_view text) {
  // A lone "+" becomes empty here and is rejected on the next line; "-1" fails at the digit test,
  // while "007" gives 7.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit: the value never exceeds kMaxTokenId before a multiply, so `value
    // * 10 + 9` cannot wrap the 64-bit type.
    if (value > kMaxTokenId) return std::nullopt;
  }
  return value;
}

std::string replace_word_piece_marker(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // compare clamps its count to the bytes left, so a tail shorter than the marker never matches
    // and is copied byte by byte.
    if (text.compare(pos, kWordPieceMarker.size(), kWordPieceMarker) == 0) {
      out.push_back(' ');
      pos += kWordPieceMarker.size();
    } else {
      out.push_back(text[pos++]);
    }
  }
  return out;
}

Result<Vocabulary> parse_lines(std::string_view text, const std::filesystem::path& path);

std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace

Result<Vocabulary> load_vocab(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return EngineError::io(os_error_text(errno));
  std::string text;
  char buffer[1 << 16];
  while (true) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // A short read means end of file or an error; which one is told apart by ferror below.
    if (got < sizeof buffer) break;
  }
  // Falls back to EIO when the failed read left errno at zero, so the message always names some
  // error.
  if (std::ferror(file.get())) return EngineError::io(os_error_text(errno != 0 ? errno : EIO));
  return parse_vocab(text, path);
}

Result<Vocabulary> parse_vocab(std::string_view text, const std::filesystem::path& path) {
  try {
    return parse_lines(text, path);
  } catch (const std::bad_alloc&) {
    return EngineError::io("Out of memory while reading the vocabulary " + quoted(path));
  }
}

namespace {

Result<Vocabulary> parse_lines(std::string_view text, const std::filesystem::path& path) {
  // Validated first because trim_end and decode_text's next_code_point trust their input to be
  // well formed.
  if (!detail::is_valid_utf8(text)) return EngineError::io("stream did not contain valid UTF-8");

  std::vector<std::pair<std::uint64_t, std::string_view>> kept;
  std::optional<std::uint64_t> blank;
  std::uint64_t largest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Trailing whitespace, a "\r" of CRLF endings included, is dropped before splitting.
    std::string_view line = detail::trim_end(text.substr(start, end - start));
    start = end + 1;

    // For "▁the 42" the token is "▁the" and the id field is "42"; text after a second space is
    // ignored. Lines without a space or with a bad id are skipped silently, empty lines included.
    std::size_t first_space = line.find(' ');
    if (first_space == std::string_view::npos) continue;
    std::string_view token = line.substr(0, first_space);
    std::string_view rest = line.substr(first_space + 1);
    auto id = parse_id(rest.substr(0, rest.find(' ')));
    if (!id) continue;
    // A later "<blk>" line overwrites an earlier one, so the last one wins.
    if (token == kBlankToken) blank = *id;
    largest = std::max(largest, *id);
    kept.emplace_back(*id, token);
  }

  Vocabulary vocabulary;
  // The table has largest + 1 entries; ids no line names stay "", and a duplicate id keeps the
  // token of its later line. With no usable line at all it still has one empty entry.
  vocabulary.tokens.assign(static_cast<std::size_t>(largest) + 1, std::string());
  for (const auto& [id, token] : kept) vocabulary.tokens[static_cast<std::size_t>(id)] = replace_word_piece_marker(token);

  // This count is logged before the "<blk>" check, so it also appears for a vocabulary that then
  // fails.
  detail::log(spdlog::level::info, detail::kTokensTarget, "Loaded {} vocab tokens from {}", vocabulary.tokens.size(),
              quoted(path));
  if (!blank) return EngineError::io("Missing <blk> token in vocabulary");
  // Fits in int32 because parse_id caps every id at kMaxTokenId.
  vocabulary.blank_id = static_cast<std::int32_t>(*blank);
  detail::log(spdlog::level::info, detail::kParakeetTarget, "Loaded vocabulary with {} tokens, blank_idx={}",
              vocabulary.tokens.size(), vocabulary.blank_id);
  return vocabulary;
}

}  // namespace

// Negative ids and ids past the end of the table are dropped from both the token list and the
// text, never an error.
DecodedText decode_text(std::span<const std::int32_t> ids, const std::vector<std::string>& table) {
  DecodedText out;
  out.tokens.reserve(ids.size());
  std::string joined;
  for (auto id : ids) {
    if (id < 0 || static_cast<std::size_t>(id) >= table.size()) continue;
    out.tokens.push_back(table[static_cast<std::size_t>(id)]);
    joined += out.tokens.back();
  }

  // Each whitespace character is judged by what follows it in the joined
  // text: kept as one plain space only before a word character, and never at
  // the very start.
  out.text.reserve(joined.size());
  std::size_t pos = 0;
  while (pos < joined.size()) {
    const std::size_t begin = pos;
    char32_t c = detail::next_code_point(joined, pos);
    if (!detail::is_whitespace(c)) {
      out.text.append(joined, begin, pos - begin);
      continue;
    }
    // Whitespace at the start or as the last character is dropped. In a run only the character
    // just before a word character survives, as one ' ', so " hello  world ," gives "hello
    // world,".
    if (begin == 0 || pos >= joined.size()) continue;
    std::size_t peek = pos;
    if (detail::is_word_char(detail::next_code_point(joined, peek))) out.text.push_back(' ');
  }
  return out;
}

}  // namespace sondrel
