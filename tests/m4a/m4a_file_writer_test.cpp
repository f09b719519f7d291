// The container's bytes, checked against the layout of the format as written
// down by hand: box sizes, the nesting, and the fixed fields as hex.
#include "history/m4a/m4a_file_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "wav_fixtures.h"

using murmel::history::m4a::Bytes;
using murmel::history::m4a::build_m4a_file;
using murmel::history::m4a::write_m4a_file;

namespace {

// Packs pairs of hex digits into bytes and skips every other character, so rows may carry spaces;
// a lone trailing digit is dropped.
Bytes hex(std::string h) {
  Bytes out;
  std::string digits;
  for (char c : h)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Reads four bytes at `at` as one big-endian value, the byte order of box sizes and fields; the
// caller keeps at + 3 inside the buffer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct Box {
  std::string path;  // e.g. "moov/trak/tkhd"
  std::size_t offset;
  std::uint32_t size;
};

// Walks the tree independently of the writer: which boxes contain boxes, and
// how many bytes precede their children, is the format's, not ours.
void walk(const Bytes& b, std::size_t begin, std::size_t end, const std::string& parent, std::vector<Box>& out) {
  std::size_t at = begin;
  while (at + 8 <= end) {
    std::uint32_t size = be32(b, at);
    std::string type(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 8);
    std::string path = parent.empty() ? type : parent + "/" + type;
    out.push_back({path, at, size});
    std::size_t skip = 0;
    // The child offset is the header length of each box that holds boxes: 8 for plain containers,
    // 16 for dref and stsd (their version, flags and entry count come first), and 36 for mp4a (its
    // 28 bytes of audio sample entry fields come before esds).
    if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "dinf" || type == "stbl")
      skip = 8;
    else if (type == "dref" || type == "stsd")
      skip = 16;
    else if (type == "mp4a")
      skip = 36;
    // Children are bounded by the parent's own size, so a child that overruns its parent is cut
    // off at the parent's end.
    if (skip) walk(b, at + skip, at + size, path, out);
    // A size under 8 would not move `at` past this header, and a size of 0 would loop forever, so
    // the walk records the box and stops.
    if (size < 8) return;
    at += size;
  }
}

Bytes slice(const Bytes& b, const Box& box) {
  return Bytes(b.begin() + static_cast<long>(box.offset), b.begin() + static_cast<long>(box.offset + box.size));
}

// Throws rather than returning a default, so a missing box fails the test with its path in the
// message.
const Box& find(const std::vector<Box>& boxes, const std::string& path) {
  for (const auto& b : boxes)
    if (b.path == path) return b;
  throw std::runtime_error("no box " + path);
}

// A two-byte decoder configuration; these same bytes appear unchanged in the esds part of the mp4a
// row below.
const Bytes kConfig{0x12, 0x08};

}  // namespace

TEST(M4aFileWriter, TwoFramesGiveTheLayoutOfTheFormatByteForByte) {
  std::vector<Bytes> frames{Bytes(10, 0xAA), Bytes(12, 0xBB)};
  // The third argument is the per-frame duration: each frame adds 1024 to the durations, as the
  // zero-byte-frame test shows with 2048.
  auto file = build_m4a_file(kConfig, frames, 1024);
  ASSERT_TRUE(file.ok()) << file.error();
  const Bytes& b = *file;
  // 626 is ftyp 24 + moov 572 + mdat 30, where mdat is its 8-byte header plus 10 + 12 frame bytes.
  ASSERT_EQ(b.size(), 626u);

  std::vector<Box> boxes;
  walk(b, 0, b.size(), "", boxes);
  std::vector<std::pair<std::string, std::uint32_t>> layout;
  for (const auto& box : boxes) layout.emplace_back(box.path, box.size);
  const std::vector<std::pair<std::string, std::uint32_t>> expected{
      {"ftyp", 24},
      {"moov", 572},
      {"moov/mvhd", 108},
      {"moov/trak", 456},
      {"moov/trak/tkhd", 92},
      {"moov/trak/mdia", 356},
      {"moov/trak/mdia/mdhd", 32},
      {"moov/trak/mdia/hdlr", 45},
      {"moov/trak/mdia/minf", 271},
      {"moov/trak/mdia/minf/smhd", 16},
      {"moov/trak/mdia/minf/dinf", 36},
      {"moov/trak/mdia/minf/dinf/dref", 28},
      {"moov/trak/mdia/minf/dinf/dref/url ", 12},
      {"moov/trak/mdia/minf/stbl", 211},
      {"moov/trak/mdia/minf/stbl/stsd", 103},
      {"moov/trak/mdia/minf/stbl/stsd/mp4a", 87},
      {"moov/trak/mdia/minf/stbl/stsd/mp4a/esds", 51},
      {"moov/trak/mdia/minf/stbl/stts", 24},
      {"moov/trak/mdia/minf/stbl/stsc", 28},
      {"moov/trak/mdia/minf/stbl/stsz", 28},
      {"moov/trak/mdia/minf/stbl/stco", 20},
      {"mdat", 30},
  };
  EXPECT_EQ(layout, expected);

  // The nine-word transform matrix shared by the mvhd and tkhd rows.
  const std::string matrix = "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000";
  // Each row is a whole box as hex, starting with the big-endian size and four-byte type that walk
  // reads; stts holds one run of 2 samples of 1024 ticks, stsz the sample sizes 10 and 12, and
  // stco the single chunk offset.
  const std::vector<std::pair<std::string, std::string>> fields{
      {"ftyp", "00000018 66747970 4d344120 00000000 69736f6d 6d703432"},
      {"moov/mvhd", "0000006c 6d766864 00000000 00000000 00000000 0000ac44 00000800 00010000 0100 "
                    "00000000000000000000 " + matrix + " " + std::string(48, '0') + " 00000002"},
      {"moov/trak/tkhd", "0000005c 746b6864 00000003 00000000 00000000 00000001 00000000 00000800 "
                         "0000000000000000 0000 0000 0100 0000 " + matrix + " 00000000 00000000"},
      {"moov/trak/mdia/mdhd", "00000020 6d646864 00000000 00000000 00000000 0000ac44 00000800 55c4 0000"},
      {"moov/trak/mdia/hdlr", "0000002d 68646c72 00000000 00000000 736f756e 00000000 00000000 00000000 "
                              "536f756e6448616e646c6572 00"},
      {"moov/trak/mdia/minf/smhd", "00000010 736d6864 00000000 0000 0000"},
      {"moov/trak/mdia/minf/dinf/dref", "0000001c 64726566 00000000 00000001 0000000c 75726c20 00000001"},
      {"moov/trak/mdia/minf/stbl/stsd/mp4a",
       "00000057 6d703461 000000000000 0001 0000000000000000 0001 0010 0000 0000 ac440000 "
       "00000033 65736473 00000000 "
       "03 80808022 0001 00 04 80808014 40 15 000000 0000fa00 0000fa00 05 80808002 1208 06 80808001 02"},
      {"moov/trak/mdia/minf/stbl/stts", "00000018 73747473 00000000 00000001 00000002 00000400"},
      {"moov/trak/mdia/minf/stbl/stsc", "0000001c 73747363 00000000 00000001 00000001 00000002 00000001"},
      {"moov/trak/mdia/minf/stbl/stsz", "0000001c 7374737a 00000000 00000000 00000002 0000000a 0000000c"},
      {"moov/trak/mdia/minf/stbl/stco", "00000014 7374636f 00000000 00000001 0000025c"},
  };
  for (const auto& [path, bytes] : fields) EXPECT_EQ(slice(b, find(boxes, path)), hex(bytes)) << path;

  const Box& mdat = find(boxes, "mdat");
  // ftyp 24 + moov 572 puts mdat at 596, so its payload starts at 604, the value the stco row
  // holds.
  EXPECT_EQ(mdat.offset + 8, 604u) << "the chunk offset points at the first frame byte";
  Bytes payload(b.begin() + 604, b.end());
  Bytes expected_payload(10, 0xAA);
  expected_payload.insert(expected_payload.end(), 12, 0xBB);
  EXPECT_EQ(payload, expected_payload);
}

TEST(M4aFileWriter, NoFramesStillGiveAValidFileWhoseChunkOffsetIsItsLength) {
  auto file = build_m4a_file(kConfig, {}, 1024);
  ASSERT_TRUE(file.ok());
  // With no frames, mdat loses its 22 payload bytes and stsz its two 4-byte entries: 626 − 22 − 8
  // = 596, which is 594 plus the two config bytes.
  EXPECT_EQ(file->size(), 594u + kConfig.size());
  std::vector<Box> boxes;
  walk(*file, 0, file->size(), "", boxes);
  EXPECT_EQ(find(boxes, "mdat").size, 8u);
  EXPECT_EQ(find(boxes, "moov/trak/mdia/minf/stbl/stsz").size, 20u);
  const Box& stco = find(boxes, "moov/trak/mdia/minf/stbl/stco");
  // The first chunk offset sits after the 8-byte header, version and flags, and the entry count;
  // with an empty mdat, the end of its header is the end of the file.
  EXPECT_EQ(be32(*file, stco.offset + 16), file->size());
  // In a version-0 mvhd the duration follows the header, version and flags, creation time,
  // modification time and timescale, 24 bytes in.
  EXPECT_EQ(be32(*file, find(boxes, "moov/mvhd").offset + 24), 0u) << "duration";
}

TEST(M4aFileWriter, AZeroByteFrameKeepsItsEntryAndCountsInTheDuration) {
  auto file = build_m4a_file(kConfig, {Bytes{}, Bytes(3, 1)}, 1024);
  ASSERT_TRUE(file.ok());
  std::vector<Box> boxes;
  walk(*file, 0, file->size(), "", boxes);
  EXPECT_EQ(slice(*file, find(boxes, "moov/trak/mdia/minf/stbl/stsz")),
            hex("0000001c 7374737a 00000000 00000000 00000002 00000000 00000003"));
  // Two frames of 1024 ticks give 2048, even though the first frame has no bytes.
  EXPECT_EQ(be32(*file, find(boxes, "moov/mvhd").offset + 24), 2048u);
}

TEST(M4aFileWriter, SizesBeyondThirtyTwoBitsAreRefusedNotWrapped) {
  std::vector<Bytes> frames(5, Bytes(1, 0));
  // 5 × 2^30 = 5368709120, beyond the largest 32-bit value 4294967295.
  auto file = build_m4a_file(kConfig, frames, 0x40000000u);  // duration 5 * 2^30 overflows
  ASSERT_FALSE(file.ok());
  EXPECT_NE(file.error().find("32-bit"), std::string::npos);
}

TEST(M4aFileWriter, ReplacesAnExistingFileAndNamesThePathWhenItCannotCreateOne) {
  m4a_test::TempDir dir;
  auto path = dir.path / "a.m4a";
  std::ofstream(path) << std::string(5000, 'x');
  ASSERT_TRUE(write_m4a_file(path, kConfig, {Bytes(4, 9)}, 1024).ok());
  // 594 base bytes, 2 config bytes, 4 frame bytes and one 4-byte stsz entry make 604, so none of
  // the earlier 5000 bytes remain past the new end.
  EXPECT_EQ(std::filesystem::file_size(path), 594u + 2 + 4 + 4);

  auto missing = dir.path / "no such folder" / "b.m4a";
  auto status = write_m4a_file(missing, kConfig, {}, 1024);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to create M4A: \"" + missing.string() + "\"");
}
