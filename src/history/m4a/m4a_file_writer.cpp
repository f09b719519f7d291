/*
 * Lays out an M4A file in memory, byte by byte. Writer appends big-endian integers, text and
 * descriptors to a byte vector. make_box and make_full_box wrap each payload in a size-and-type
 * header, and the build_* helpers nest those boxes, building children before parents.
 * build_m4a_head checks that every size fits 32 bits, then builds moov twice: once to learn its
 * length and once with the real chunk offset. build_m4a_file appends the frames to that head in
 * memory, while write_m4a_file writes the head and then each frame straight to the file.
 */
#include "history/m4a/m4a_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "util/quoted_path.h"

namespace murmel::history::m4a {
namespace {

// mvhd and mdhd both count time in these units, so the durations passed in are in 1/44100 s.
constexpr std::uint32_t kTimescale = 44100;
// Written twice into the decoder config descriptor built by build_esds.
constexpr std::uint32_t kBitrate = 64000;
// Size of the box build_ftyp produces: 8 header bytes plus 16 payload bytes ("M4A ", a zero u32,
// "isom", "mp42"). The chunk offset in build_m4a_head relies on this matching.
constexpr std::uint32_t kFtypSize = 24;

// Appends values most significant byte first and returns itself so calls chain; take hands the
// buffer over. For example, u32(0x01020304) appends 01 02 03 04.
class Writer {
 public:
  Writer& u8(std::uint8_t v) {
    out_.push_back(v);
    return *this;
  }
  Writer& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
  Writer& u24(std::uint32_t v) { return u8(static_cast<std::uint8_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
  Writer& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
  Writer& zeros(std::size_t n) {
    out_.insert(out_.end(), n, 0);
    return *this;
  }
  // Copies the characters without a terminating NUL; a caller that needs one adds u8(0), as
  // build_hdlr does.
  Writer& text(const char* s) {
    out_.insert(out_.end(), s, s + std::strlen(s));
    return *this;
  }
  Writer& bytes(std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  Writer& matrix() {
    return u32(0x00010000).u32(0).u32(0).u32(0).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x40000000);
  }
  // A descriptor: tag, four-byte length, body.
  Writer& descriptor(std::uint8_t tag, std::span<const std::uint8_t> body) {
    auto n = static_cast<std::uint32_t>(body.size());
    u8(tag);
    // The length is split into four 7-bit groups, high group first, with 0x80 set on all but the
    // last. A 5-byte body gives 80 80 80 05, and a 300-byte body gives 80 80 82 2C.
    u8(static_cast<std::uint8_t>(((n >> 21) & 0x7F) | 0x80));
    u8(static_cast<std::uint8_t>(((n >> 14) & 0x7F) | 0x80));
    u8(static_cast<std::uint8_t>(((n >> 7) & 0x7F) | 0x80));
    u8(static_cast<std::uint8_t>(n & 0x7F));
    return bytes(body);
  }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

// Joins the parts in the order given, so each list below fixes the order of a box's children.
Bytes concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

Bytes build_ftyp() { return make_box("ftyp", Writer().text("M4A ").u32(0).text("isom").text("mp42").take()); }

Bytes build_mvhd(std::uint32_t duration) {
  return make_full_box("mvhd", 0,
                       Writer()
                           .u32(0)
                           .u32(0)
                           .u32(kTimescale)
                           .u32(duration)
                           .u32(0x00010000)
                           .u16(0x0100)
                           .zeros(10)
                           .matrix()
                           .zeros(24)
                           .u32(2)
                           .take());
}

Bytes build_tkhd(std::uint32_t duration) {
  return make_full_box("tkhd", 3,
                       Writer()
                           .u32(0)
                           .u32(0)
                           .u32(1)
                           .u32(0)
                           .u32(duration)
                           .zeros(8)
                           .u16(0)
                           .u16(0)
                           .u16(0x0100)
                           .u16(0)
                           .matrix()
                           .u32(0)
                           .u32(0)
                           .take());
}

Bytes build_mdhd(std::uint32_t duration) {
  return make_full_box("mdhd", 0,
                       Writer().u32(0).u32(0).u32(kTimescale).u32(duration).u16(0x55C4).u16(0).take());
}

Bytes build_hdlr() {
  return make_full_box("hdlr", 0, Writer().u32(0).text("soun").u32(0).u32(0).u32(0).text("SoundHandler").u8(0).take());
}

Bytes build_smhd() { return make_full_box("smhd", 0, Writer().u16(0).u16(0).take()); }

Bytes build_dinf() {
  // A url box with flag 1 and no payload; dref counts this one entry before it.
  Bytes url = make_full_box("url ", 1, {});
  Bytes dref = make_full_box("dref", 0, Writer().u32(1).bytes(url).take());
  return make_box("dinf", dref);
}

// Nests the descriptors from the inside out: 0x05 carries asc; 0x04 carries two fixed bytes, a
// zero 24-bit field, kBitrate twice and the 0x05; 0x03 carries a u16, a zero byte, the 0x04 and
// the 0x06, and is all that esds holds.
Bytes build_esds(std::span<const std::uint8_t> asc) {
  Bytes specific = Writer().descriptor(0x05, asc).take();
  Bytes decoder_config = Writer()
                             .u8(0x40)
                             .u8(0x15)
                             .u24(0)
                             .u32(kBitrate)
                             .u32(kBitrate)
                             .bytes(specific)
                             .take();
  Bytes sl_config = Writer().descriptor(0x06, Bytes{0x02}).take();
  Bytes es_body = Writer().u16(1).u8(0).descriptor(0x04, decoder_config).bytes(sl_config).take();
  return make_full_box("esds", 0, Writer().descriptor(0x03, es_body).take());
}

Bytes build_stsd(std::span<const std::uint8_t> asc) {
  // Every field of mp4a is fixed except the esds it ends with, so only asc changes the sample
  // entry.
  Bytes mp4a = make_box("mp4a", Writer()
                                    .zeros(6)
                                    .u16(1)
                                    .zeros(8)
                                    .u16(1)
                                    .u16(16)
                                    .u16(0)
                                    .u16(0)
                                    .u32(0xAC440000)
                                    .bytes(build_esds(asc))
                                    .take());
  return make_full_box("stsd", 0, Writer().u32(1).bytes(mp4a).take());
}

// Tables for a single chunk. stts is one run of n frames, each frame_length long; stsc puts all n
// frames in chunk 1; stsz gives default size 0 followed by each frame's own size; stco gives
// chunk_offset. Three frames of 100, 120 and 90 bytes give an stsz payload of 0, 3, 100, 120, 90.
Bytes build_stbl(std::span<const std::uint8_t> asc, const std::vector<Bytes>& frames, std::uint32_t frame_length,
                 std::uint32_t chunk_offset) {
  auto n = static_cast<std::uint32_t>(frames.size());
  Bytes stsd = build_stsd(asc);
  Bytes stts = make_full_box("stts", 0, Writer().u32(1).u32(n).u32(frame_length).take());
  Bytes stsc = make_full_box("stsc", 0, Writer().u32(1).u32(1).u32(n).u32(1).take());
  Writer sizes;
  sizes.u32(0).u32(n);
  for (const auto& f : frames) sizes.u32(static_cast<std::uint32_t>(f.size()));
  Bytes stsz = make_full_box("stsz", 0, sizes.take());
  Bytes stco = make_full_box("stco", 0, Writer().u32(1).u32(chunk_offset).take());
  return make_box("stbl", concat({&stsd, &stts, &stsc, &stsz, &stco}));
}

// Lets unique_ptr close the file on every early return in write_m4a_file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The size counts the 8-byte header, so a 16-byte payload gives 24. The array of 5 is four type
// letters plus the literal's NUL, which text leaves out.
Bytes make_box(const char (&type)[5], std::span<const std::uint8_t> payload) {
  Writer w;
  w.u32(static_cast<std::uint32_t>(payload.size() + 8)).text(type).bytes(payload);
  return w.take();
}

// Prefixes version 0 and two zero bytes before flags. make_full_box("url ", 1, {}) yields size 12,
// then "url ", then 00 00 00 01.
Bytes make_full_box(const char (&type)[5], std::uint8_t flags, std::span<const std::uint8_t> payload) {
  Writer body;
  body.u8(0).u8(0).u8(0).u8(flags).bytes(payload);
  return make_box(type, body.take());
}

// Children are built first because each size field needs its payload complete. moov holds mvhd
// then trak, trak holds tkhd then mdia, mdia holds mdhd, hdlr and minf, and minf holds smhd, dinf
// and stbl.
Bytes build_moov(std::span<const std::uint8_t> asc, const std::vector<Bytes>& frames, std::uint32_t frame_length,
                 std::uint32_t duration, std::uint32_t chunk_offset) {
  Bytes smhd = build_smhd();
  Bytes dinf = build_dinf();
  Bytes stbl = build_stbl(asc, frames, frame_length, chunk_offset);
  Bytes minf = make_box("minf", concat({&smhd, &dinf, &stbl}));
  Bytes mdhd = build_mdhd(duration);
  Bytes hdlr = build_hdlr();
  Bytes mdia = make_box("mdia", concat({&mdhd, &hdlr, &minf}));
  Bytes tkhd = build_tkhd(duration);
  Bytes trak = make_box("trak", concat({&tkhd, &mdia}));
  Bytes mvhd = build_mvhd(duration);
  return make_box("moov", concat({&mvhd, &trak}));
}

namespace {

// Everything before the first frame byte: ftyp, moov and the mdat header.
util::Result<Bytes> build_m4a_head(std::span<const std::uint8_t> asc, const std::vector<Bytes>& frames,
                                   std::uint32_t frame_length) {
  // The format has no form for sizes past 32 bits: refuse rather than wrap.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The frame bytes are summed in 64 bits so the total cannot wrap before the check.
  std::uint64_t payload = 0;
  for (const auto& f : frames) payload += f.size();
  std::uint64_t moov_estimate = 562 + asc.size() + 4ull * frames.size();
  // Both the duration and the file size must fit; checking before the casts below keeps them from
  // truncating.
  if (static_cast<std::uint64_t>(frames.size()) * frame_length > kMax ||
      kFtypSize + moov_estimate + 8 + payload > kMax) {
    return util::fail("M4A too large: the recording does not fit the container's 32-bit sizes");
  }
  // For example, 431 frames of 1024 samples give 441344 units, about 10 s.
  auto duration = static_cast<std::uint32_t>(frames.size() * frame_length);

  // The chunk offset sits in a fixed-width field, so the size does not depend on it.
  auto moov_size = static_cast<std::uint32_t>(build_moov(asc, frames, frame_length, duration, 0).size());
  // The first frame byte follows ftyp, moov and the 8-byte mdat header; a 700-byte moov puts it at
  // 24 + 700 + 8 = 732.
  std::uint32_t chunk_offset = kFtypSize + moov_size + 8;
  Bytes ftyp = build_ftyp();
  // Rebuilt with the real offset. Its size stays the same because stco stores the offset in a u32.
  Bytes moov = build_moov(asc, frames, frame_length, duration, chunk_offset);
  // The mdat size counts its own 8 bytes plus every frame byte; the frames themselves come right
  // after this head.
  Bytes mdat_header = Writer().u32(static_cast<std::uint32_t>(payload + 8)).text("mdat").take();
  return concat({&ftyp, &moov, &mdat_header});
}

}  // namespace

util::Result<Bytes> build_m4a_file(std::span<const std::uint8_t> asc, const std::vector<Bytes>& frames,
                                   std::uint32_t frame_length) {
  // On failure the error goes back unchanged and no frames are appended.
  auto file = build_m4a_head(asc, frames, frame_length);
  if (!file) return file;
  for (const auto& f : frames) file->insert(file->end(), f.begin(), f.end());
  return file;
}

util::Status write_m4a_file(const std::filesystem::path& path, std::span<const std::uint8_t> asc,
                            const std::vector<Bytes>& frames, std::uint32_t frame_length) {
  // The frames go out as they are, never copied into one buffer first.
  auto head = build_m4a_head(asc, frames, frame_length);
  // When the size check fails, no file is created.
  if (!head) return util::fail(head.error());

  // "wb" truncates a file that already exists.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    // The system error is the cause; the text the caller shows names the path.
    return util::fail("Failed to create M4A: " + util::quoted_path(path));
  }
  // Once a write comes up short, the loop stops and later frames are not attempted.
  bool written = std::fwrite(head->data(), 1, head->size(), file.get()) == head->size();
  for (std::size_t i = 0; written && i < frames.size(); ++i) {
    written = std::fwrite(frames[i].data(), 1, frames[i].size(), file.get()) == frames[i].size();
  }
  // fflush pushes out buffered bytes so that a write error shows here.
  if (!written || std::fflush(file.get()) != 0) return util::fail(std::strerror(errno));
  // The pointer is released first so the deleter does not close the file a second time, and
  // fclose's own failure still fails the write.
  if (std::fclose(file.release()) != 0) return util::fail(std::strerror(errno));
  return {};
}

}  // namespace murmel::history::m4a
