#pragma once
// The vocabulary file "vocab.txt" and the turning of token ids into text.
#include "engine/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

// Ids above this are skipped like a non-numeric id: a damaged file must not
// make the table (largest id + 1 entries) unbounded.
inline constexpr std::uint64_t kMaxTokenId = 1'048'575;

struct Vocabulary {
  std::vector<std::string> tokens;  // indexed by id; "▁" replaced by " "; unnamed ids are ""
  std::int32_t blank_id = -1;       // id of the last "<blk>" line
};

// Reads "vocab.txt": one "<text> <id>" entry a line. Fails with an i/o error
// when the file cannot be read, is not UTF-8, or names no "<blk>".
Result<Vocabulary> load_vocab(const std::filesystem::path& path);

// The same from text already read; `path` only names the file in the log.
Result<Vocabulary> parse_vocab(std::string_view text, const std::filesystem::path& path);

struct DecodedText {
  std::vector<std::string> tokens;  // one per id inside the table, in order
  std::string text;
};

// Joins the token texts and cleans the spacing: whitespace at the very start,
// or before a non-word character, more whitespace or the end, is removed;
// whitespace before a word character becomes one plain space. Cannot fail.
DecodedText decode_text(std::span<const std::int32_t> ids, const std::vector<std::string>& table);

}  // namespace sondrel
