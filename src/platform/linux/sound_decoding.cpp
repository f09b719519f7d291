/*
 * Decodes WAV files with libsndfile and reshapes the result for an output stream. decode_wav reads
 * every frame as interleaved float. convert_for_output first resamples with libsoxr at the file's
 * channel count, then maps the channels, applies the gain and clips, yielding samples for a
 * playback stream of the given rate and channel count.
 */
#include "platform/linux/sound_decoding.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace murmel::platform::linux_impl {
namespace {

struct SndfileClose {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

util::Result<DecodedSound> decode_wav(const std::filesystem::path& file) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileClose> handle(sf_open(file.c_str(), SFM_READ, &info));
  // With no handle, sf_strerror(nullptr) gives the error of the failed open.
  if (!handle) return util::fail("Failed to open sound file: " + std::string(sf_strerror(nullptr)));
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64) {
    return util::fail("Failed to decode sound file: not a WAV file");
  }
  // Limits channels to 1 to 64 so the narrowing to uint16_t below cannot wrap, and requires a
  // positive rate.
  if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0) {
    return util::fail("Failed to decode sound file: invalid channel count or sample rate");
  }
  DecodedSound sound;
  sound.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  sound.channels = static_cast<std::uint16_t>(info.channels);
  // Read in pieces: the frame count in the header may be wrong for a truncated file.
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
  for (;;) {
    // sf_readf_float counts frames, so got frames are got × channels floats; 0 means the end of
    // the data.
    sf_count_t got = sf_readf_float(handle.get(), block.data(), 4096);
    if (got < 0) return util::fail("Failed to decode sound file: " + std::string(sf_strerror(handle.get())));
    if (got == 0) break;
    sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * info.channels);
  }
  // A read error can also end the loop as a zero count, so the handle's stored error is checked
  // after the loop.
  if (sf_error(handle.get()) != SF_ERR_NO_ERROR) {
    return util::fail("Failed to decode sound file: " + std::string(sf_strerror(handle.get())));
  }
  return sound;
}

util::Result<std::vector<float>> convert_for_output(const DecodedSound& sound, std::uint32_t rate,
                                                    std::uint16_t channels, float volume) {
  if (rate == 0 || channels == 0) return util::fail("Invalid output configuration");
  const std::size_t in_frames = sound.frames();
  const std::size_t in_channels = sound.channels;

  // Rate first, at the file's channel count.
  std::vector<float> resampled;
  if (sound.sample_rate == rate || in_frames == 0) {
    // Only whole frames are copied, which drops a trailing partial frame.
    resampled.assign(sound.samples.begin(), sound.samples.begin() + in_frames * in_channels);
  } else {
    const double ratio = static_cast<double>(rate) / sound.sample_rate;
    // E.g. 22050 frames from 44100 Hz to 48000 Hz: ratio ≈ 1.0884, so out_frames = 24000; the
    // buffer gets 16 spare frames and is cut to the number libsoxr actually produced.
    const auto out_frames = static_cast<std::size_t>(std::llround(in_frames * ratio));
    resampled.resize((out_frames + 16) * in_channels);
    std::size_t done_in = 0;
    std::size_t done_out = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = soxr_oneshot(sound.sample_rate, rate, static_cast<unsigned>(in_channels), sound.samples.data(),
                                    in_frames, &done_in, resampled.data(), out_frames + 16, &done_out, &io,
                                    &quality, nullptr);
    if (err) return util::fail(std::string("Failed to convert the sample rate: ") + err);
    resampled.resize(done_out * in_channels);
  }

  const std::size_t frames = in_channels ? resampled.size() / in_channels : 0;
  const float gain = std::isfinite(volume) ? volume : 1.0f;
  std::vector<float> out(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const float* in = &resampled[f * in_channels];
    float* dst = &out[f * channels];
    if (channels == 1 && in_channels > 1) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < in_channels; ++c) sum += in[c];
      dst[0] = sum / static_cast<float>(in_channels);
    } else {
      // c % in_channels sends mono to every output channel, and a 4-channel file on a stereo
      // stream keeps its first two channels.
      for (std::size_t c = 0; c < channels; ++c) dst[c] = in[c % in_channels];
    }
    // E.g. a sample of 0.8 at volume 2 becomes 1.6 and is clipped to 1.0; a NaN volume counts as
    // 1.0.
    for (std::size_t c = 0; c < channels; ++c) dst[c] = std::clamp(dst[c] * gain, -1.0f, 1.0f);
  }
  return out;
}

}  // namespace murmel::platform::linux_impl
