#pragma once
// Small WAV files for the conversion tests, written by libsndfile (an
// independent writer) or by hand where the file must be broken.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace m4a_test {

struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

void write_wav_i16(const std::filesystem::path& p, const std::vector<std::int16_t>& s, int rate, int channels = 1);
void write_wav_f32(const std::filesystem::path& p, const std::vector<float>& s, int rate);
void write_wav_u8(const std::filesystem::path& p, const std::vector<std::uint8_t>& s, int rate);
// A 16-bit PCM header with the given rate and data size, followed by `data`.
void write_raw_wav(const std::filesystem::path& p, std::uint32_t rate, const std::string& data);
std::vector<std::int16_t> tone(double hz, int rate, std::size_t n, double amplitude);

std::string read_file(const std::filesystem::path& p);
// Runs a command and returns what it printed on stdout (stderr merged if asked).
std::string run(const std::string& command, int* exit_code = nullptr);

}  // namespace m4a_test
