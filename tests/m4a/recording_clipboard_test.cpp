/*
 * Tests the file-drop block that carries a path on the clipboard, and the copy function built on
 * it. The block is a 20-byte header followed by the path as UTF-16 and two closing zero code
 * units, and malformed UTF-8 is rejected. A failed copy, whether the path is bad or another
 * application holds the clipboard, comes back as error text and leaves earlier clipboard text in
 * place.
 */
#include "history/clipboard/recording_clipboard.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_clipboard.h"
#include "util/log.h"

using murmel::history::copy_file_to_clipboard;
using murmel::history::make_drop_files_block;
using murmel::platform::fake::FakeClipboard;

TEST(DropFilesBlock, HeaderPathInUtf16AndTwoClosingZeros) {
  struct Case {
    std::string path;
    std::size_t code_units;
  };
  // The plain path has 19 code units, giving 20 + 2 × 21 = 62 bytes; ã is one unit, so "C:\ã" has
  // 4; the emoji takes two units, so 3 + 2 + 4 = 9.
  for (const Case& c : {Case{"C:\\rec\\murmel-1.m4a", 19}, Case{"C:\\\xC3\xA3", 4},
                        Case{"C:\\\xF0\x9F\x98\x80.wav", 9}}) {  // U+1F600 takes a surrogate pair
    auto block = make_drop_files_block(c.path);
    ASSERT_TRUE(block.ok()) << c.path;
    ASSERT_EQ(block->size(), 20 + 2 * (c.code_units + 2)) << c.path;
    // Little-endian header: byte 0 holds 20, the offset where the path starts, and byte 16 holds
    // 1, marking the characters as wide.
    EXPECT_EQ(std::vector<std::uint8_t>(block->begin(), block->begin() + 20),
              (std::vector<std::uint8_t>{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(block->end() - 4, block->end()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ((*block)[20], 'C');
  }
  auto pair = make_drop_files_block("\xF0\x9F\x98\x80");
  // Each code unit of the surrogate pair is written low byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(pair->begin() + 20, pair->begin() + 24),
            (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE}));
  // A stray 0xFF byte, an encoded surrogate and an overlong two-byte encoding; each is invalid
  // UTF-8.
  for (std::string bad : {"\xFF", "a\xED\xA0\x80", "\xC0\xAF"}) {
    auto block = make_drop_files_block(bad);
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error(), "Invalid file path: not valid UTF-8");
  }
}

TEST(CopyFileToClipboard, ReplacesTextWithTheFileAndLogsTheQuotedPath) {
  FakeClipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("dictated text").ok());
  murmel::log::Capture logs;
  ASSERT_TRUE(copy_file_to_clipboard(clipboard, "/data/recordings/murmel-1.m4a").ok());
  EXPECT_EQ(clipboard.operations(),
            (std::vector<std::string>{"write_text:dictated text", "write_file_list:/data/recordings/murmel-1.m4a"}));
  EXPECT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(clipboard.content()));
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Copied file to clipboard via CF_HDROP: \"/data/recordings/murmel-1.m4a\""));
}

TEST(CopyFileToClipboard, FailuresComeBackAsTextAndLeaveTheClipboardAsItWas) {
  FakeClipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("keep me").ok());

  auto bad = copy_file_to_clipboard(clipboard, std::filesystem::path("/rec/\xFF.wav"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid file path: not valid UTF-8");
  // The one operation is the earlier write_text, so the bad path was refused before any clipboard
  // call.
  EXPECT_EQ(clipboard.operations().size(), 1u) << "no clipboard call for an invalid path";

  clipboard.hold_by_other_application(true);
  auto held = copy_file_to_clipboard(clipboard, "/rec/a.wav");
  ASSERT_FALSE(held.ok());
  // rfind from position 0 is a prefix test: the message must start with that text.
  EXPECT_EQ(held.error().rfind("OpenClipboard failed: ", 0), 0u);
  EXPECT_EQ(std::get<std::string>(clipboard.content()), "keep me");
}
