#include "platform/linux/portaudio_sound_player.h"

#include <portaudio.h>

#include "platform/linux/portaudio_library.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace murmel::platform::linux_impl {
namespace {

// Closes under the PortAudio lock; the lock must not be held when it runs.
struct StreamClose {
  void operator()(PaStream* stream) const {
    std::lock_guard lock(portaudio_mutex());
    Pa_CloseStream(stream);
  }
};
using PaStreamPtr = std::unique_ptr<PaStream, StreamClose>;

std::string pa_error(PaError err) { return Pa_GetErrorText(err); }

constexpr unsigned long kWriteFrames = 1024;
constexpr double kMinLatencySeconds = 0.1;

}  // namespace

PortAudioSoundPlayer::PortAudioSoundPlayer() : library_(std::make_unique<PortAudioLibrary>()) {
  if (library_->available()) {
    initialised_ = true;
  } else {
    init_error_ = "Failed to start the audio library: " + pa_error(library_->init_error());
  }
}

PortAudioSoundPlayer::~PortAudioSoundPlayer() = default;

bool PortAudioSoundPlayer::available() const { return initialised_; }

util::Result<std::vector<OutputDevice>> PortAudioSoundPlayer::output_devices() {
  if (!initialised_) return util::fail(init_error_);
  std::lock_guard lock(portaudio_mutex());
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

  PaStreamPtr stream;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  {
    std::lock_guard lock(portaudio_mutex());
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

  double latency = 0.0;
  {
    std::lock_guard lock(portaudio_mutex());
    if (PaError err = Pa_StartStream(stream.get()); err != paNoError) {
      return util::fail("Failed to start output stream: " + pa_error(err));
    }
    const PaStreamInfo* stream_info = Pa_GetStreamInfo(stream.get());
    latency = stream_info ? stream_info->outputLatency : 0.0;
  }
  // Silence the length of the output latency after the sound, so that stopping
  // the stream cannot cut the sound's own last samples.
  samples->resize(samples->size() + static_cast<std::size_t>((latency * rate) + kWriteFrames) * channels, 0.0f);
  const std::size_t frames = samples->size() / channels;
  for (std::size_t at = 0; at < frames;) {
    const auto n = static_cast<unsigned long>(std::min<std::size_t>(kWriteFrames, frames - at));
    PaError err = Pa_WriteStream(stream.get(), samples->data() + at * channels, n);
    // An underflow only means the device ran dry for a moment; go on.
    if (err != paNoError && err != paOutputUnderflowed) {
      std::lock_guard lock(portaudio_mutex());
      Pa_AbortStream(stream.get());
      return util::fail("Failed to play sound: " + pa_error(err));
    }
    at += n;
  }
  // Pa_StopStream returns once every buffered sample has been played.
  PaError err;
  {
    std::lock_guard lock(portaudio_mutex());
    err = Pa_StopStream(stream.get());
  }
  stream.reset();
  if (err != paNoError) return util::fail("Failed to finish playing sound: " + pa_error(err));
  return {};
}

}  // namespace murmel::platform::linux_impl
