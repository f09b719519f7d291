#include "history/m4a/m4a_converter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "history/m4a/m4a_file_writer.h"
#include "util/log.h"
#include "util/quoted_path.h"
#include "util/scope_guard.h"

namespace murmel::history::m4a {
namespace {

constexpr const char* kLog = "murmel_lib::audio_toolkit::audio::m4a_convert";
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

std::int16_t float_to_i16(float v) {
  float scaled = v * 32767.0f;
  if (std::isnan(scaled)) return 0;
  scaled = std::clamp(scaled, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(scaled);  // truncates toward zero
}

}  // namespace

util::Result<std::vector<std::int16_t>> read_wav_samples(const std::filesystem::path& wav_path,
                                                         std::uint32_t* sample_rate) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(wav_path.c_str(), SFM_READ, &info));
  if (!file) return util::fail(std::string("Failed to open WAV: ") + sf_strerror(nullptr));
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX)
    return util::fail("Failed to open WAV: not a WAV file");
  if (info.samplerate < static_cast<int>(kMinRate) || info.samplerate > static_cast<int>(kMaxRate))
    return util::fail("Failed to open WAV: sample rate " + std::to_string(info.samplerate) +
                      " Hz is outside 8000 to 192000 Hz");
  *sample_rate = static_cast<std::uint32_t>(info.samplerate);

  // Values in file order as one channel; what cannot be read stays 0.
  const auto count = static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(std::max(info.channels, 1));
  std::vector<std::int16_t> out(count, 0);
  if (count == 0) return out;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
      sf_read_short(file.get(), out.data(), static_cast<sf_count_t>(count));
      break;
    case SF_FORMAT_FLOAT: {
      sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
      std::vector<float> raw(count, 0.0f);
      sf_read_float(file.get(), raw.data(), static_cast<sf_count_t>(count));
      std::transform(raw.begin(), raw.end(), out.begin(), float_to_i16);
      break;
    }
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: {
      // 8-bit values are taken as signed -128..127, without scaling.
      std::vector<std::uint8_t> raw(count, 0);
      sf_count_t got = sf_read_raw(file.get(), raw.data(), static_cast<sf_count_t>(count));
      const bool is_unsigned = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8;
      for (sf_count_t i = 0; i < got; ++i)
        out[i] = is_unsigned ? static_cast<std::int16_t>(raw[i] - 128) : static_cast<std::int8_t>(raw[i]);
      break;
    }
    default:
      break;  // other sample formats read as silence
  }
  return out;
}

std::vector<std::int16_t> resample_to_44100(std::span<const std::int16_t> s, std::uint32_t rate) {
  const double ratio = static_cast<double>(rate) / 44100.0;
  const std::size_t n = s.size();
  const auto m = static_cast<std::size_t>(static_cast<double>(n) / ratio);
  std::vector<std::int16_t> out(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double p = static_cast<double>(i) * ratio;
    const auto k = static_cast<std::size_t>(p);
    const double a = s[std::min(k, n - 1)];
    const double b = s[std::min(k + 1, n - 1)];
    const double value = std::clamp(a + (b - a) * (p - static_cast<double>(k)), -32768.0, 32767.0);
    out[i] = static_cast<std::int16_t>(value);
  }
  return out;
}

std::vector<std::int16_t> peak_normalize(std::span<const std::int16_t> samples) {
  std::uint16_t peak = 0;
  for (std::int16_t v : samples) peak = std::max<std::uint16_t>(peak, static_cast<std::uint16_t>(std::abs(int{v})));
  if (peak == 0) {
    log::debug(kLog, "Peak normalize: skipped (silence)");
    return {samples.begin(), samples.end()};
  }
  const double gain = 29490.3 / peak;
  if (gain <= 1.05) {
    log::debug(kLog, "Peak normalize: skipped (peak={}, gain={:.2f}x \u2014 already loud)", peak, gain);
    return {samples.begin(), samples.end()};
  }
  log::info(kLog, "Peak normalize: applied (peak={}, gain={:.2f}x)", peak, gain);
  std::vector<std::int16_t> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(), [gain](std::int16_t v) {
    return static_cast<std::int16_t>(std::clamp(v * gain, -32768.0, 32767.0));
  });
  return out;
}

util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav_path,
                                                       AacEncoderFactory make_encoder) {
  std::filesystem::path m4a_path = wav_path;
  m4a_path.replace_extension("m4a");
  log::debug(kLog, "Converting WAV to M4A: {} -> {}", util::quoted_path(wav_path), util::quoted_path(m4a_path));

  std::uint32_t rate = 0;
  auto samples = read_wav_samples(wav_path, &rate);
  if (!samples) return util::fail(samples.error());
  std::vector<std::int16_t> pcm = std::move(*samples);
  if (rate != 44100) pcm = resample_to_44100(pcm, rate);
  pcm = peak_normalize(pcm);

  auto encoder = make_encoder();
  if (auto opened = encoder->open(AacEncoderParams{}); !opened)
    return util::fail("Failed to create AAC encoder: " + opened.error());
  auto info = encoder->info();
  if (!info) return util::fail("Failed to get encoder info: " + info.error());
  const std::uint32_t frame_length = info->frame_length;
  if (frame_length == 0) return util::fail("Failed to get encoder info: frame length is 0");

  // Every call gets exactly frame_length samples; the last chunk is padded
  // with zeros. No draining call follows: the WAV keeps the whole recording.
  std::vector<Bytes> frames;
  std::vector<std::int16_t> chunk(frame_length);
  for (std::size_t pos = 0; pos < pcm.size(); pos += frame_length) {
    const std::size_t take = std::min<std::size_t>(frame_length, pcm.size() - pos);
    std::fill(std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(pos), take, chunk.begin()), chunk.end(), 0);
    auto units = encoder->encode(chunk);
    if (!units) return util::fail("AAC encode failed: " + units.error());
    for (auto& unit : *units)
      if (!unit.empty()) frames.push_back(std::move(unit));
  }

  // A file without frames is one that players reject, and it would be
  // preferred over the recording; the WAV serves alone.
  if (frames.empty()) return util::fail("No AAC frames to write: the recording is too short");

  // Written under a temporary name, so a half-written copy is never taken
  // for the recording's twin.
  std::filesystem::path temp_path = m4a_path;
  temp_path += ".tmp";
  util::ScopeGuard remove_temp([&] {
    std::error_code ec;
    std::filesystem::remove(temp_path, ec);
  });
  if (auto written = write_m4a_file(temp_path, info->audio_specific_config, frames, frame_length); !written) {
    std::string error = written.error();
    // The temporary name is ours; the caller knows the file by its final name.
    if (auto at = error.find(util::quoted_path(temp_path)); at != std::string::npos)
      error.replace(at, util::quoted_path(temp_path).size(), util::quoted_path(m4a_path));
    return util::fail(error);
  }
  std::error_code ec;
  std::filesystem::rename(temp_path, m4a_path, ec);
  if (ec) return util::fail("Failed to create M4A: " + util::quoted_path(m4a_path));
  remove_temp.dismiss();

  log::info(kLog, "M4A conversion complete: {}", util::quoted_path(m4a_path));
  return m4a_path;
}

}  // namespace murmel::history::m4a
