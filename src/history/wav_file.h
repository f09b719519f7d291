#pragma once
// The recordings' WAV form: 16 kHz mono 16-bit PCM behind the canonical
// 44-byte header. The conversion from floats is our own, not a library's.
#include <cstdint>
#include <filesystem>
#include <span>

#include "util/result.h"

namespace murmel::history {

inline constexpr std::uint32_t kWavSampleRate = 16000;
inline constexpr std::size_t kWavHeaderBytes = 44;

// Times 32767 in 32-bit float, clamped to [-32768, 32767], truncated toward
// zero; NaN gives 0.
std::int16_t to_pcm16(float sample);

// Creates (or truncates) the file and writes the header with both sizes 0,
// every sample, then the two sizes. A failure leaves what was written.
util::Status save_wav_file(const std::filesystem::path& path, std::span<const float> samples);

// The same into a file that must not exist yet: the name is claimed by
// exclusive creation. False (nothing written) when the name is taken; a
// failed write removes the file it created.
util::Result<bool> save_new_wav_file(const std::filesystem::path& path, std::span<const float> samples);

}  // namespace murmel::history
