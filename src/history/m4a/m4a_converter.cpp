#include "history/m4a/m4a_converter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

// The WAV's values in file order as one channel of 16-bit samples, read a
// block at a time: past what the file gives, zeros.
class WavSampleReader {
 public:
  static util::Result<WavSampleReader> open(const std::filesystem::path& wav_path) {
    WavSampleReader reader;
    SF_INFO info{};
    reader.file_.reset(sf_open(wav_path.c_str(), SFM_READ, &info));
    if (!reader.file_) return util::fail(std::string("Failed to open WAV: ") + sf_strerror(nullptr));
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) return util::fail("Failed to open WAV: not a WAV file");
    if (info.samplerate < static_cast<int>(kMinRate) || info.samplerate > static_cast<int>(kMaxRate))
      return util::fail("Failed to open WAV: sample rate " + std::to_string(info.samplerate) +
                        " Hz is outside 8000 to 192000 Hz");
    reader.rate_ = static_cast<std::uint32_t>(info.samplerate);
    reader.count_ = static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(std::max(info.channels, 1));
    reader.subformat_ = info.format & SF_FORMAT_SUBMASK;
    // libsndfile reads whole frames only.
    reader.block_.resize(kBlockFrames * static_cast<std::size_t>(std::max(info.channels, 1)));
    if (reader.subformat_ == SF_FORMAT_FLOAT) sf_command(reader.file_.get(), SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    return reader;
  }

  std::uint32_t rate() const { return rate_; }
  std::size_t count() const { return count_; }

  void read(std::span<std::int16_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      if (next_ == filled_) {
        if (ended_) break;
        filled_ = read_some(block_);
        next_ = 0;
        ended_ = filled_ < block_.size();
        if (filled_ == 0) break;
      }
      const std::size_t take = std::min(out.size() - done, filled_ - next_);
      std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(next_), take,
                  out.begin() + static_cast<std::ptrdiff_t>(done));
      next_ += take;
      done += take;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::int16_t{0});
  }

 private:
  std::size_t read_some(std::span<std::int16_t> out) {
    const auto n = static_cast<sf_count_t>(out.size());
    switch (subformat_) {
      case SF_FORMAT_PCM_16:
        return clamp_count(sf_read_short(file_.get(), out.data(), n));
      case SF_FORMAT_FLOAT: {
        scratch_float_.resize(out.size());
        const auto got = clamp_count(sf_read_float(file_.get(), scratch_float_.data(), n));
        std::transform(scratch_float_.begin(), scratch_float_.begin() + static_cast<std::ptrdiff_t>(got), out.begin(),
                       float_to_i16);
        return got;
      }
      case SF_FORMAT_PCM_U8:
      case SF_FORMAT_PCM_S8: {
        // 8-bit values are taken as signed -128..127, without scaling.
        scratch_bytes_.resize(out.size());
        const auto got = clamp_count(sf_read_raw(file_.get(), scratch_bytes_.data(), n));
        const bool is_unsigned = subformat_ == SF_FORMAT_PCM_U8;
        for (std::size_t i = 0; i < got; ++i)
          out[i] = is_unsigned ? static_cast<std::int16_t>(scratch_bytes_[i] - 128)
                               : static_cast<std::int8_t>(scratch_bytes_[i]);
        return got;
      }
      default:
        return 0;  // other sample formats read as silence
    }
  }
  static std::size_t clamp_count(sf_count_t got) { return got > 0 ? static_cast<std::size_t>(got) : 0; }

  std::unique_ptr<SNDFILE, SndfileCloser> file_;
  std::uint32_t rate_ = 0;
  std::size_t count_ = 0;
  int subformat_ = 0;
  static constexpr std::size_t kBlockFrames = 4096;
  std::vector<std::int16_t> block_;  // values read and not yet handed out: [next_, filled_)
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  std::vector<float> scratch_float_;
  std::vector<std::uint8_t> scratch_bytes_;
};

// The recording at 44100 Hz, one value after the other, from a block reader:
// linear interpolation between neighbours, truncated toward zero, the last
// sample repeated past the end. No copy of the whole recording is made.
class Resampled44100 {
 public:
  explicit Resampled44100(WavSampleReader& reader)
      : reader_(reader),
        n_(reader.count()),
        ratio_(static_cast<double>(reader.rate()) / 44100.0),
        m_(reader.rate() == 44100 ? n_ : static_cast<std::size_t>(static_cast<double>(n_) / ratio_)),
        window_(kBlock) {}

  std::size_t size() const { return m_; }

  std::int16_t next() {
    const std::size_t i = i_++;
    if (reader_.rate() == 44100) return at(i);
    const double p = static_cast<double>(i) * ratio_;
    const auto k = static_cast<std::size_t>(p);
    const double a = at(std::min(k, n_ - 1));
    const double b = at(std::min(k + 1, n_ - 1));
    return static_cast<std::int16_t>(std::clamp(a + (b - a) * (p - static_cast<double>(k)), -32768.0, 32767.0));
  }

 private:
  static constexpr std::size_t kBlock = 8192;

  // Input value j; j never goes below the previous call's j.
  std::int16_t at(std::size_t j) {
    while (j >= base_ + filled_) {
      // Keep the last value: the next index asked for may be the one before.
      std::size_t keep = filled_ > 0 ? 1 : 0;
      if (keep) window_[0] = window_[filled_ - 1];
      base_ += filled_ - keep;
      reader_.read(std::span(window_).subspan(keep));
      filled_ = window_.size();
    }
    return window_[j - base_];
  }

  WavSampleReader& reader_;
  std::size_t n_;
  double ratio_;
  std::size_t m_;
  std::size_t i_ = 0;
  std::vector<std::int16_t> window_;
  std::size_t base_ = 0;    // input index of window_[0]
  std::size_t filled_ = 0;  // values of window_ in use
};

std::uint16_t magnitude(std::int16_t v) { return static_cast<std::uint16_t>(std::abs(int{v})); }

// The gain that lifts `peak` to 90 % of full scale, or none when the samples
// stay as they are (silence, or already loud); logs which.
std::optional<double> normalize_gain(std::uint16_t peak) {
  if (peak == 0) {
    log::debug(kLog, "Peak normalize: skipped (silence)");
    return std::nullopt;
  }
  const double gain = 29490.3 / peak;
  if (gain <= 1.05) {
    log::debug(kLog, "Peak normalize: skipped (peak={}, gain={:.2f}x \u2014 already loud)", peak, gain);
    return std::nullopt;
  }
  log::info(kLog, "Peak normalize: applied (peak={}, gain={:.2f}x)", peak, gain);
  return gain;
}

std::int16_t apply_gain(std::int16_t v, double gain) {
  return static_cast<std::int16_t>(std::clamp(v * gain, -32768.0, 32767.0));
}

}  // namespace

util::Result<std::vector<std::int16_t>> read_wav_samples(const std::filesystem::path& wav_path,
                                                         std::uint32_t* sample_rate) {
  auto reader = WavSampleReader::open(wav_path);
  if (!reader) return util::fail(reader.error());
  *sample_rate = reader->rate();
  std::vector<std::int16_t> out(reader->count());
  reader->read(out);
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
  for (std::int16_t v : samples) peak = std::max(peak, magnitude(v));
  const auto gain = normalize_gain(peak);
  if (!gain) return {samples.begin(), samples.end()};
  std::vector<std::int16_t> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(), [g = *gain](std::int16_t v) { return apply_gain(v, g); });
  return out;
}

util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav_path,
                                                       AacEncoderFactory make_encoder) {
  std::filesystem::path m4a_path = wav_path;
  m4a_path.replace_extension("m4a");
  log::debug(kLog, "Converting WAV to M4A: {} -> {}", util::quoted_path(wav_path), util::quoted_path(m4a_path));

  // Two passes over the file, a block at a time: the peak of the resampled
  // recording first, then the encoding. A 60 s dictation would otherwise
  // take three whole copies of itself in memory.
  std::optional<double> gain;
  {
    auto reader = WavSampleReader::open(wav_path);
    if (!reader) return util::fail(reader.error());
    Resampled44100 resampled(*reader);
    std::uint16_t peak = 0;
    for (std::size_t i = 0; i < resampled.size(); ++i) peak = std::max(peak, magnitude(resampled.next()));
    gain = normalize_gain(peak);
  }
  auto reader = WavSampleReader::open(wav_path);
  if (!reader) return util::fail(reader.error());
  Resampled44100 pcm(*reader);

  auto encoder = make_encoder();
  AacEncoderParams params;
  // Resampled up, the recording still holds nothing above its own Nyquist
  // frequency.
  if (reader->rate() < 44100) params.signal_bandwidth_hz = reader->rate() / 2;
  if (auto opened = encoder->open(params); !opened)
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
    for (std::size_t i = 0; i < take; ++i) chunk[i] = gain ? apply_gain(pcm.next(), *gain) : pcm.next();
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(take), chunk.end(), std::int16_t{0});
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
