#pragma once
// Portuguese speech for tests, made with espeak-ng (-v pt) and converted with sox.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::test_support {

// Mono 16-bit samples of `text` spoken at `rate` Hz. `work_dir` holds the
// intermediate files.
util::Result<std::vector<std::int16_t>> make_portuguese_speech(const std::string& text, std::uint32_t rate,
                                                               const std::filesystem::path& work_dir);

// The same speech as floats in [-1, 1].
util::Result<std::vector<float>> make_portuguese_speech_float(const std::string& text, std::uint32_t rate,
                                                              const std::filesystem::path& work_dir);

// A 16-bit WAV file of `text` at `rate` Hz with `channels` identical channels.
util::Status make_portuguese_speech_wav(const std::string& text, std::uint32_t rate, std::uint16_t channels,
                                        const std::filesystem::path& wav_path);

}  // namespace murmel::test_support
