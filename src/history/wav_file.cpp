/*
 * Writes float samples as a 16 kHz mono 16-bit PCM WAV file. Both public savers first check that
 * the sample count fits the 32-bit size fields, then open the file and hand it to write_wav.
 * write_wav writes the 44-byte header with both size fields still zero, then every sample, then
 * seeks back to fill in the two sizes. save_new_wav_file creates the file exclusively and deletes
 * it when writing fails; save_wav_file truncates the file and leaves partial output behind.
 */
#include "history/wav_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::history {
namespace {

constexpr std::string_view kWavLogTarget = "murmel_lib::audio_toolkit::audio::utils";
constexpr std::size_t kBufferBytes = 8 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian, as WAV requires: 0x1234 is stored as 0x34 then 0x12.
void put_u16(unsigned char* out, std::uint16_t v) {
  out[0] = static_cast<unsigned char>(v & 0xFF);
  out[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

std::string system_error(int code) { return std::strerror(code); }

util::Error write_error(const std::filesystem::path& path, int code) {
  return util::fail("Failed to write WAV file " + util::quoted_path(path) + ": " + system_error(code));
}

}  // namespace

// Example: 0.5 gives 16383.5, truncated to 16383; -1.0 gives -32767, so -32768 is reached only
// from about -1.00003 down; infinities clamp to the ends.
std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  float scaled = sample * 32767.0f;
  if (scaled < -32768.0f) scaled = -32768.0f;
  if (scaled > 32767.0f) scaled = 32767.0f;
  return static_cast<std::int16_t>(scaled);  // truncates toward zero
}

namespace {

util::Error create_error(const std::filesystem::path& path, int code) {
  return util::fail("Failed to create WAV file " + util::quoted_path(path) + ": " + system_error(code));
}

util::Status check_length(const std::filesystem::path& path, std::span<const float> samples) {
  // The header's size fields are 32-bit.
  constexpr std::uint64_t kMaxSamples = (std::numeric_limits<std::uint32_t>::max() - 36) / 2;
  // This bound keeps 36 plus two bytes per sample, the RIFF size written later, within 32 bits.
  if (samples.size() > kMaxSamples) return util::fail("Recording too long for a WAV file: " + util::quoted_path(path));
  return {};
}

util::Status write_wav(File file, const std::filesystem::path& path, std::span<const float> samples) {
  // Must come before any other use of the stream; full buffering in 8 KiB gathers the two-byte
  // sample writes.
  std::setvbuf(file.get(), nullptr, _IOFBF, kBufferBytes);

  // Zero-initialised, so the RIFF size at byte 4 and the data size at byte 40 read 0 until they
  // are patched below.
  unsigned char header[kWavHeaderBytes] = {};
  std::memcpy(header + 0, "RIFF", 4);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  put_u32(header + 16, 16);
  put_u16(header + 20, 1);  // integer PCM
  put_u16(header + 22, 1);  // mono
  put_u32(header + 24, kWavSampleRate);
  // Byte rate: 16000 samples × 2 bytes = 32000; the block align below is 2 bytes per frame.
  put_u32(header + 28, kWavSampleRate * 2);
  put_u16(header + 32, 2);
  put_u16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return write_error(path, errno);

  for (float sample : samples) {
    unsigned char bytes[2];
    put_u16(bytes, static_cast<std::uint16_t>(to_pcm16(sample)));
    if (std::fwrite(bytes, 1, 2, file.get()) != 2) return write_error(path, errno);
  }

  // Cannot overflow, because check_length already bounded the count.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  unsigned char size[4];
  put_u32(size, 36 + data_bytes);
  if (std::fseek(file.get(), 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file.get()) != 4)
    return write_error(path, errno);
  put_u32(size, data_bytes);
  if (std::fseek(file.get(), 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file.get()) != 4)
    return write_error(path, errno);
  if (std::fflush(file.get()) != 0) return write_error(path, errno);
  // release() hands over the handle, so the deleter does not close it a second time.
  if (std::fclose(file.release()) != 0) return write_error(path, errno);

  log::debug(kWavLogTarget, "Saved WAV file: {}", util::quoted_path(path));
  return {};
}

}  // namespace

util::Status save_wav_file(const std::filesystem::path& path, std::span<const float> samples) {
  if (auto length = check_length(path, samples); !length) return length;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return create_error(path, errno);
  return write_wav(std::move(file), path, samples);
}

util::Result<bool> save_new_wav_file(const std::filesystem::path& path, std::span<const float> samples) {
  if (auto length = check_length(path, samples); !length) return util::fail(length.error());
  // "x": exclusive creation, so two saves never share one file.
  File file(std::fopen(path.c_str(), "wbx"));
  if (!file) {
    // The name belongs to an existing file: nothing was written and nothing is removed.
    if (errno == EEXIST) return false;
    return create_error(path, errno);
  }
  if (auto written = write_wav(std::move(file), path, samples); !written) {
    // The file is ours: a broken recording is not left behind under the name.
    std::error_code ec;
    // The error_code overload does not throw; a failed removal is ignored and the write error is
    // returned.
    std::filesystem::remove(path, ec);
    return util::fail(written.error());
  }
  return true;
}

}  // namespace murmel::history
