#pragma once
// The compressed copy of a recording: the WAV read back, resampled to 44100 Hz
// by linear interpolation, peak-normalised, encoded as AAC-LC 64 kbit/s mono
// and written as an M4A twin ("murmel-1.wav" -> "murmel-1.m4a").
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "history/m4a/aac_encoder.h"
#include "util/result.h"

namespace murmel::history::m4a {

// Converts; returns the M4A path. The file appears under its name only when
// complete (it is written to a temporary name first), and only when the
// encoder gave at least one frame.
util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav_path,
                                                       AacEncoderFactory make_encoder = make_ffmpeg_aac_encoder);

// Reads every sample of the data chunk as 16-bit values, in file order.
util::Result<std::vector<std::int16_t>> read_wav_samples(const std::filesystem::path& wav_path,
                                                         std::uint32_t* sample_rate);

std::vector<std::int16_t> resample_to_44100(std::span<const std::int16_t> samples, std::uint32_t rate);
std::vector<std::int16_t> peak_normalize(std::span<const std::int16_t> samples);

}  // namespace murmel::history::m4a
