#pragma once
// The M4A container around a finished AAC-LC encoding: one audio track at
// 44100 Hz mono, one chunk, every size and offset 32-bit, written in the
// order ftyp, moov, mdat. The same inputs always give the same bytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "util/result.h"

namespace murmel::history::m4a {

using Bytes = std::vector<std::uint8_t>;

// One box: u32 size (header included), the four type bytes, the payload.
Bytes make_box(const char (&type)[5], std::span<const std::uint8_t> payload);
// A full box: version 0, flags in the low byte, then the payload.
Bytes make_full_box(const char (&type)[5], std::uint8_t flags, std::span<const std::uint8_t> payload);

// The complete moov box. duration is in 1/44100 s; chunk_offset is the file
// offset of the first frame byte.
Bytes build_moov(std::span<const std::uint8_t> audio_specific_config, const std::vector<Bytes>& frames,
                 std::uint32_t frame_length, std::uint32_t duration, std::uint32_t chunk_offset);

// The whole file in memory, as write_m4a_file writes it. Fails when a size
// would not fit the format's 32-bit fields.
util::Result<Bytes> build_m4a_file(std::span<const std::uint8_t> audio_specific_config,
                                   const std::vector<Bytes>& frames, std::uint32_t frame_length);

// Creates (or truncates) the file at `path` and writes it. An error after the
// file was created leaves the partial file in place for the caller to remove.
util::Status write_m4a_file(const std::filesystem::path& path, std::span<const std::uint8_t> audio_specific_config,
                            const std::vector<Bytes>& frames, std::uint32_t frame_length);

}  // namespace murmel::history::m4a
