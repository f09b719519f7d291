/*
 * Builds inputs for the conversion tests. TempDir gives a throwaway directory that is removed on
 * destruction. WAV files are written through libsndfile as 16-bit, float or unsigned 8-bit PCM, or
 * assembled by hand as a 16-bit header over arbitrary data. The remaining helpers generate a sine,
 * read a whole file, and capture a shell command's output with its exit code.
 */
#include "wav_fixtures.h"

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace m4a_test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "murmel-m4a-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX in place, so it needs the string's writable buffer; path
  // is set only from the filled-in name.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

namespace {
SNDFILE* open_for_write(const std::filesystem::path& p, int rate, int channels, int subtype) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error(sf_strerror(nullptr));
  return f;
}
}  // namespace

void write_wav_i16(const std::filesystem::path& p, const std::vector<std::int16_t>& s, int rate, int channels) {
  SNDFILE* f = open_for_write(p, rate, channels, SF_FORMAT_PCM_16);
  sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
}

void write_wav_f32(const std::filesystem::path& p, const std::vector<float>& s, int rate) {
  SNDFILE* f = open_for_write(p, rate, 1, SF_FORMAT_FLOAT);
  // With libsndfile's float normalisation off, the values go to the file as given.
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
  sf_write_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
}

void write_wav_u8(const std::filesystem::path& p, const std::vector<std::uint8_t>& s, int rate) {
  SNDFILE* f = open_for_write(p, rate, 1, SF_FORMAT_PCM_U8);
  // A raw write puts the given bytes into the data chunk without conversion.
  sf_write_raw(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
}

void write_raw_wav(const std::filesystem::path& p, std::uint32_t rate, const std::string& data) {
  auto le32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto le16 = [](std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus data. At a rate of
  // 16000 the byte rate is 32000 and each frame is 2 bytes. The data size is declared from `data`,
  // whatever it holds.
  std::string out = "RIFF" + le32(36 + static_cast<std::uint32_t>(data.size())) + "WAVE" + "fmt " + le32(16) + le16(1) +
                    le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" +
                    le32(static_cast<std::uint32_t>(data.size())) + data;
  std::ofstream(p, std::ios::binary) << out;
}

std::vector<std::int16_t> tone(double hz, int rate, std::size_t n, double amplitude) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return s;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string run(const std::string& command, int* exit_code) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  int status = ::pclose(pipe);
  // A child ended by a signal has no exit status, so it reports -1.
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace m4a_test
