// The vocabulary file and the token text rules.
#include "engine/vocabulary.h"

#include "standin.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <map>

namespace sondrel {
namespace {

// size is the table length, the highest accepted id plus one. entries lists only the non-empty
// slots.
struct VocabCase {
  const char* name;
  std::string text;
  std::size_t size;
  std::map<std::size_t, std::string> entries;  // every other entry must be empty
  std::int32_t blank;
};

TEST(Vocabulary, LinesBecomeATableIndexedById) {
  // Lines with a minus sign, trailing characters, no number or a doubled space are skipped. A
  // repeated <blk> moves blank_id to the later line while both slots keep their text. Ids of
  // 1048576 and above, including ones too large to parse, are dropped.
  const VocabCase cases[] = {
      {"word pieces and a blank", "\xE2\x96\x81the 5\n<blk> 8192\na 3", 8193, {{5, " the"}, {3, "a"}, {8192, "<blk>"}},
       8192},
      {"plus sign accepted", "x +7\n<blk> 0\n", 8, {{7, "x"}, {0, "<blk>"}}, 0},
      {"malformed ids skipped", "x -7\nx\nx 7a\n\nx +\nx  7\n<blk> 1\n", 2, {{1, "<blk>"}}, 1},
      {"further parts ignored", "y 2 extra parts\n<blk> 0", 3, {{2, "y"}, {0, "<blk>"}}, 0},
      {"CR LF and trailing blanks", "a 1\r\nb 2 \t\r\n<blk> 3\xC2\xA0\xE3\x80\x80\n", 4,
       {{1, "a"}, {2, "b"}, {3, "<blk>"}}, 3},
      {"later line wins", "first 4\nsecond 4\n<blk> 0\n<blk> 1\n", 5, {{4, "second"}, {0, "<blk>"}, {1, "<blk>"}}, 1},
      {"every marker becomes a space", "\xE2\x96\x81S\xC3\xA3o\xE2\x96\x81Paulo 1\n<blk> 0", 2,
       {{1, " São Paulo"}, {0, "<blk>"}}, 0},
      {"non-ASCII pieces", "\xC3\xA7\xC3\xA3o 1\n\xE2\x96\x81\xC3\xA9 2\n<blk> 0", 3,
       {{1, "ção"}, {2, " é"}, {0, "<blk>"}}, 0},
      {"empty token text", " 2\n<blk> 0", 3, {{0, "<blk>"}}, 0},
      {"ids beyond the bound skipped", "big 1048576\nhuge 99999999999999999999999\n<blk> 1", 2, {{1, "<blk>"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto vocab = parse_vocab(c.text, "vocab.txt");
    ASSERT_TRUE(vocab.ok()) << vocab.error().to_string();
    ASSERT_EQ(vocab->tokens.size(), c.size);
    EXPECT_EQ(vocab->blank_id, c.blank);
    // Every slot is compared, so a token written at the wrong id shows up as a non-empty slot that
    // should be empty.
    for (std::size_t id = 0; id < c.size; ++id) {
      auto it = c.entries.find(id);
      EXPECT_EQ(vocab->tokens[id], it == c.entries.end() ? "" : it->second) << "id " << id;
    }
  }
}

// 1048575 is the largest id kept, giving 1048576 entries; the next id up is skipped in the case
// above.
TEST(Vocabulary, TheLargestAcceptedIdKeepsTheTableBounded) {
  auto vocab = parse_vocab("last 1048575\n<blk> 0\n", "vocab.txt");
  ASSERT_TRUE(vocab.ok());
  EXPECT_EQ(vocab->tokens.size(), 1048576u);
  EXPECT_EQ(vocab->tokens.back(), "last");
}

// Each text holds a byte sequence that is not valid UTF-8; in the last one it comes after a valid
// blank line. All give the same Io text.
TEST(Vocabulary, BadUtf8IsAnIoError) {
  const char* cases[] = {"\xC3 1\n<blk> 0", "\xC0\xAF 1\n<blk> 0", "\xED\xA0\x80 1\n<blk> 0",
                         "\xF4\x90\x80\x80 1\n<blk> 0", "\xFF 1\n<blk> 0", "<blk> 0\n\xE2\x96"};
  for (const char* text : cases) {
    auto vocab = parse_vocab(text, "vocab.txt");
    ASSERT_FALSE(vocab.ok()) << text;
    EXPECT_EQ(vocab.error().kind(), EngineError::Kind::Io);
    EXPECT_EQ(vocab.error().to_string(), "stream did not contain valid UTF-8");
  }
}

// Ids 5 and 3 give a table of 6 even without a blank. That count is logged, and the blank_idx line
// is written only on success.
TEST(Vocabulary, NoBlankFailsAfterLoggingWhatWasRead) {
  murmel::log::Capture logs;
  auto vocab = parse_vocab("\xE2\x96\x81the 5\na 3\n", "/models/x/vocab.txt");
  ASSERT_FALSE(vocab.ok());
  EXPECT_EQ(vocab.error().kind(), EngineError::Kind::Io);
  EXPECT_EQ(vocab.error().to_string(), "Missing <blk> token in vocabulary");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Loaded 6 vocab tokens from \"/models/x/vocab.txt\""));
  EXPECT_FALSE(logs.contains("blank_idx"));

  logs.clear();
  // An empty text still logs a table of 1 entry before it fails.
  auto empty = parse_vocab("", "vocab.txt");
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(logs.contains("Loaded 1 vocab tokens from"));
}

// Both an absent path and a directory fail as Io errors carrying the system's text, with no
// prefix.
TEST(Vocabulary, FilesThatCannotBeReadGiveTheSystemText) {
  test::TempDir temp;
  struct Case {
    std::filesystem::path path;
    const char* text;
  };
  const Case cases[] = {{temp.path() / "absent.txt", "No such file or directory"},
                        {temp.path(), "Is a directory"}};
  for (const auto& c : cases) {
    auto vocab = load_vocab(c.path);
    ASSERT_FALSE(vocab.ok()) << c.path;
    EXPECT_EQ(vocab.error().kind(), EngineError::Kind::Io);
    EXPECT_EQ(vocab.error().to_string(), c.text);
  }
}

TEST(Vocabulary, ReadsAFile) {
  test::TempDir temp;
  test::write_file(temp.path() / "vocab.txt", "<unk> 0\n\xE2\x96\x81n\xC3\xA3o 1\n<blk> 2\n");
  auto vocab = load_vocab(temp.path() / "vocab.txt");
  ASSERT_TRUE(vocab.ok()) << vocab.error().to_string();
  EXPECT_EQ(vocab->tokens, (std::vector<std::string>{"<unk>", " não", "<blk>"}));
  EXPECT_EQ(vocab->blank_id, 2);
}

// decode_text gets ids 0 to n−1 over the token list itself, so the tokens come back unchanged and
// only the joined text is under test.
TEST(TokenText, JoinsTokensAndCleansTheSpacing) {
  struct Case {
    std::vector<std::string> tokens;
    const char* text;
  };
  const Case cases[] = {
      {{" Hello", ",", " world", "."}, "Hello, world."},
      {{" a", " ", " b"}, "a b"},  // a space before another space goes
      {{" "}, ""},
      {{}, ""},
      {{" não", " é", " cora", "ção"}, "não é coração"},
      {{"a", " ", "ç"}, "a ç"},                // non-ASCII letters are word characters
      {{" über", " São", " Paulo", "."}, "über São Paulo."},
      {{" 12", "mg"}, "12mg"},
      {{" dor", " -", " a"}, "dor- a"},        // no space before punctuation
      {{" (", "a", ")", " ?"}, "(a)?"},
      {{"a", " ", "’", "s"}, "a’s"},
      {{"a", "\xC2\xA0", "b", "\t", "c"}, "a b c"},  // any whitespace becomes one plain space
      {{"end", " "}, "end"},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < c.tokens.size(); ++i) ids.push_back(static_cast<std::int32_t>(i));
    auto decoded = decode_text(ids, c.tokens);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.tokens, c.tokens);
  }
}

// Ids that are negative or past the end are dropped from both tokens and text; the rest keep their
// order.
TEST(TokenText, IdsOutsideTheTableAreLeftOut) {
  const std::vector<std::string> table{" a", " b"};
  const std::vector<std::int32_t> ids{1, 2, -1, 0, 99};
  auto decoded = decode_text(ids, table);
  EXPECT_EQ(decoded.tokens, (std::vector<std::string>{" b", " a"}));
  EXPECT_EQ(decoded.text, "b a");
}

}  // namespace
}  // namespace sondrel
