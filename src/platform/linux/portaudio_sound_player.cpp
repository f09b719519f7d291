#include "platform/linux/portaudio_sound_player.h"

#include <portaudio.h>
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

// Closes under the player's lock; the lock must not be held when it runs.
struct StreamClose {
  std::mutex* mutex;
  void operator()(PaStream* stream) const {
    std::lock_guard lock(*mutex);
    Pa_CloseStream(stream);
  }
};
using StreamPtr = std::unique_ptr<PaStream, StreamClose>;

std::string pa_error(PaError err) { return Pa_GetErrorText(err); }

constexpr unsigned long kWriteFrames = 1024;
constexpr double kMinLatencySeconds = 0.1;

}  // namespace

util::Result<DecodedSound> decode_wav(const std::filesystem::path& file) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileClose> handle(sf_open(file.c_str(), SFM_READ, &info));
  if (!handle) return util::fail("Failed to open sound file: " + std::string(sf_strerror(nullptr)));
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64) {
    return util::fail("Failed to decode sound file: not a WAV file");
  }
  if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0) {
    return util::fail("Failed to decode sound file: invalid channel count or sample rate");
  }
  DecodedSound sound;
  sound.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  sound.channels = static_cast<std::uint16_t>(info.channels);
  // Read in pieces: the frame count in the header may be wrong for a truncated file.
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
  for (;;) {
    sf_count_t got = sf_readf_float(handle.get(), block.data(), 4096);
    if (got < 0) return util::fail("Failed to decode sound file: " + std::string(sf_strerror(handle.get())));
    if (got == 0) break;
    sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * info.channels);
  }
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
    resampled.assign(sound.samples.begin(), sound.samples.begin() + in_frames * in_channels);
  } else {
    const double ratio = static_cast<double>(rate) / sound.sample_rate;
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
      for (std::size_t c = 0; c < channels; ++c) dst[c] = in[c % in_channels];
    }
    for (std::size_t c = 0; c < channels; ++c) dst[c] = std::clamp(dst[c] * gain, -1.0f, 1.0f);
  }
  return out;
}

PortAudioSoundPlayer::PortAudioSoundPlayer() {
  PaError err = Pa_Initialize();
  if (err == paNoError) {
    initialised_ = true;
  } else {
    init_error_ = "Failed to start the audio library: " + pa_error(err);
  }
}

PortAudioSoundPlayer::~PortAudioSoundPlayer() {
  if (initialised_) Pa_Terminate();
}

bool PortAudioSoundPlayer::available() const { return initialised_; }

util::Result<std::vector<OutputDevice>> PortAudioSoundPlayer::output_devices() {
  if (!initialised_) return util::fail(init_error_);
  std::lock_guard lock(mutex_);
  PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return util::fail("Failed to list output devices: " + pa_error(count));
  std::vector<OutputDevice> devices;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info || info->maxOutputChannels <= 0) continue;
    devices.push_back(OutputDevice{static_cast<std::size_t>(i),
                                   info->name ? util::Result<std::string>(std::string(info->name))
                                              : util::Result<std::string>(util::fail("device name unavailable"))});
  }
  return devices;
}

util::Status PortAudioSoundPlayer::play(const std::filesystem::path& file, std::optional<std::size_t> device,
                                        float volume) {
  if (!initialised_) return util::fail(init_error_);
  auto sound = decode_wav(file);
  if (!sound) return util::fail(sound.error());

  StreamPtr stream(nullptr, StreamClose{&mutex_});
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  {
    std::lock_guard lock(mutex_);
    PaDeviceIndex index = device ? static_cast<PaDeviceIndex>(*device) : Pa_GetDefaultOutputDevice();
    if (index == paNoDevice) return util::fail("No default output device available");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info || info->maxOutputChannels <= 0) return util::fail("The output device is not available");
    // Virtual devices (ALSA "default", "pulse") claim dozens of channels; stereo is what they play.
    channels = static_cast<std::uint16_t>(std::min(info->maxOutputChannels, 2));
    rate = static_cast<std::uint32_t>(std::lround(info->defaultSampleRate));
    PaStreamParameters params{};
    params.device = index;
    params.channelCount = channels;
    params.sampleFormat = paFloat32;
    // Room for a busy machine: a short sound with a gap is worse than one that starts a little later.
    params.suggestedLatency = std::max(info->defaultHighOutputLatency, kMinLatencySeconds);
    PaStream* raw = nullptr;
    PaError err = Pa_OpenStream(&raw, nullptr, &params, info->defaultSampleRate, paFramesPerBufferUnspecified,
                                paNoFlag, nullptr, nullptr);
    if (err != paNoError) return util::fail("Failed to open output stream: " + pa_error(err));
    stream.reset(raw);
  }

  auto samples = convert_for_output(*sound, rate, channels, volume);
  if (!samples) return util::fail(samples.error());

  if (PaError err = Pa_StartStream(stream.get()); err != paNoError) {
    return util::fail("Failed to start output stream: " + pa_error(err));
  }
  // Silence the length of the output latency after the sound, so that stopping
  // the stream cannot cut the sound's own last samples.
  const PaStreamInfo* stream_info = Pa_GetStreamInfo(stream.get());
  const double latency = stream_info ? stream_info->outputLatency : 0.0;
  samples->resize(samples->size() + static_cast<std::size_t>((latency * rate) + kWriteFrames) * channels, 0.0f);
  const std::size_t frames = samples->size() / channels;
  for (std::size_t at = 0; at < frames;) {
    const auto n = static_cast<unsigned long>(std::min<std::size_t>(kWriteFrames, frames - at));
    PaError err = Pa_WriteStream(stream.get(), samples->data() + at * channels, n);
    // An underflow only means the device ran dry for a moment; go on.
    if (err != paNoError && err != paOutputUnderflowed) {
      Pa_AbortStream(stream.get());
      return util::fail("Failed to play sound: " + pa_error(err));
    }
    at += n;
  }
  // Pa_StopStream returns once every buffered sample has been played.
  PaError err = Pa_StopStream(stream.get());
  stream.reset();
  if (err != paNoError) return util::fail("Failed to finish playing sound: " + pa_error(err));
  return {};
}

}  // namespace murmel::platform::linux_impl
