/*
 * Exposes PortAudio's input devices and capture streams through the audio host interface. The
 * host, every device it hands out and every stream share one Library, so PortAudio stays
 * initialised until the last of them is gone; that Library also caches each device's probed
 * configurations. Calls into PortAudio take portaudio_mutex. Captured audio arrives on PortAudio's
 * own thread through input_callback, which hands interleaved samples to the caller's on_data via a
 * CallbackContext owned by the stream.
 */
#include "platform/linux/portaudio_host.h"

#include <portaudio.h>

#include "platform/linux/portaudio_library.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace murmel::platform::linux_impl {

// Keeps PortAudio initialised while any host, device or stream needs it.
// Probing a device opens it once per combination (about 15 ms each through
// ALSA's PulseAudio plugin), so the answers are kept for the session:
// device indices are stable while PortAudio stays initialised. The cache is
// under the PortAudio lock, which the probing needs anyway.
struct PortAudioHost::Library {
  PortAudioLibrary library;
  // Declared after library, so it reads the result of the Pa_Initialize that library's constructor
  // has just run.
  PaError init = library.init_error();
  std::map<std::pair<PaDeviceIndex, std::string>, std::vector<InputConfigRange>> probed;
};

namespace {

using Library = PortAudioHost::Library;

// With the PortAudio lock held.
std::string error_text(PaError err) {
  std::string text = Pa_GetErrorText(err);
  // For paUnanticipatedHostError the generic text says little, so the host API's own message is
  // appended when there is one.
  if (err == paUnanticipatedHostError) {
    if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo(); info && info->errorText) {
      text += ": ";
      text += info->errorText;
    }
  }
  return text;
}

std::optional<PaSampleFormat> to_pa_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return paFloat32;
    case SampleFormat::I32: return paInt32;
    case SampleFormat::I24: return paInt24;
    case SampleFormat::I16: return paInt16;
    case SampleFormat::I8: return paInt8;
    case SampleFormat::U8: return paUInt8;
    // Any other format has no PortAudio counterpart here, and build_input_stream refuses it.
    default: return std::nullopt;
  }
}

// Each of these maps to a PortAudio format, so to_pa_format always has a value in the probe loop.
constexpr std::array<SampleFormat, 6> kProbedFormats{SampleFormat::F32, SampleFormat::I16, SampleFormat::I32,
                                                    SampleFormat::I8,  SampleFormat::U8,  SampleFormat::I24};

class PortAudioDevice final : public AudioDevice {
 public:
  // With the PortAudio lock held.
  PortAudioDevice(std::shared_ptr<Library> library, PaDeviceIndex index) : library_(std::move(library)), index_(index) {
    // A null info leaves valid_ false, so name and the config queries fail and captures and plays
    // answer false.
    if (const PaDeviceInfo* info = Pa_GetDeviceInfo(index)) {
      if (info->name) name_ = info->name;
      max_input_ = info->maxInputChannels;
      max_output_ = info->maxOutputChannels;
      default_rate_ = info->defaultSampleRate;
      // The low input latency is what both the probes and the streams of this device request.
      latency_ = info->defaultLowInputLatency;
      valid_ = true;
    }
  }

  PaDeviceIndex index() const { return index_; }
  double latency() const { return latency_; }

  util::Result<std::string> name() const override {
    if (!valid_ || !name_) return util::fail("device " + std::to_string(index_) + " has no name");
    return *name_;
  }
  bool captures() const override { return max_input_ > 0; }
  bool plays() const override { return max_output_ > 0; }

  // PortAudio reports no ranges: each format and channel count is probed at
  // 16 kHz and at the device's default rate, the two rates the stream
  // configuration can use.
  util::Result<std::vector<InputConfigRange>> supported_input_configs() const override {
    if (!valid_) return util::fail("device " + std::to_string(index_) + " is no longer present");
    std::vector<InputConfigRange> ranges;
    if (max_input_ <= 0) return ranges;
    // Keyed by index and name, so a cache entry is reused only when both match.
    const auto key = std::make_pair(index_, name_.value_or(""));
    // The lock covers the lookup, the probing and the insert, so two threads cannot probe the same
    // device at once.
    std::lock_guard lock(portaudio_mutex());
    if (auto it = library_->probed.find(key); it != library_->probed.end()) return it->second;
    std::vector<std::uint32_t> rates{16000};
    // Rounded to the nearest hertz: 44100.0 gives 44100 and 47999.7 gives 48000; a default of
    // 16000 adds no second rate.
    const auto default_rate = static_cast<std::uint32_t>(default_rate_ + 0.5);
    if (default_rate != 16000 && default_rate > 0) rates.push_back(default_rate);
    std::vector<int> channel_counts{1};
    if (max_input_ >= 2) channel_counts.push_back(2);
    // At most 2 channel counts × 6 formats × 2 rates = 24 probes; each supported combination
    // becomes one InputConfigRange fixed at that rate.
    for (int channels : channel_counts) {
      for (SampleFormat format : kProbedFormats) {
        PaStreamParameters params{index_, channels, *to_pa_format(format), latency_, nullptr};
        for (std::uint32_t rate : rates) {
          if (Pa_IsFormatSupported(&params, nullptr, rate) == paFormatIsSupported) {
            ranges.push_back(InputConfigRange{static_cast<std::uint16_t>(channels), rate, rate, 0, 0, format});
          }
        }
      }
    }
    // Stored even when empty, so a device that supports nothing is not probed again.
    library_->probed.emplace(key, ranges);
    return ranges;
  }

  util::Result<StreamConfig> default_input_config() const override {
    if (!valid_) return util::fail("device " + std::to_string(index_) + " is no longer present");
    if (max_input_ <= 0) return util::fail("device does not capture");
    // Float is PortAudio's native format on every host API.
    return StreamConfig{static_cast<std::uint16_t>(max_input_ >= 2 ? 2 : 1),
                        static_cast<std::uint32_t>(default_rate_ + 0.5), SampleFormat::F32};
  }

 private:
  std::shared_ptr<Library> library_;
  PaDeviceIndex index_;
  std::optional<std::string> name_;
  int max_input_ = 0;
  int max_output_ = 0;
  double default_rate_ = 0;
  double latency_ = 0;
  bool valid_ = false;
};

// Lives on the heap at a fixed address: PortAudio's callbacks point to it.
struct CallbackContext {
  InputDataCallback on_data;
  StreamErrorCallback on_error;
  // Samples per frame; input_callback multiplies the frame count by it.
  std::size_t channels = 1;
  // Set by the stream's destructor before it aborts, so the finished callback that the abort
  // triggers is not reported; atomic because that callback runs on PortAudio's thread.
  std::atomic<bool> closing{false};
};

int input_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags status, void* user) {
  auto* ctx = static_cast<CallbackContext*>(user);
  // An overflow is reported but capture goes on, and the data that did arrive is still passed on.
  if (status & paInputOverflow) ctx->on_error("input overflow: samples were lost");
  // on_data gets a sample count, not frames: 256 frames of stereo give 512 samples.
  if (input) ctx->on_data(input, static_cast<std::size_t>(frames) * ctx->channels);
  return paContinue;
}

void finished_callback(void* user) {
  auto* ctx = static_cast<CallbackContext*>(user);
  // Runs whenever the stream stops; only a stop the destructor did not begin is reported.
  if (!ctx->closing.load()) ctx->on_error("the input stream ended unexpectedly");
}

class PortAudioStream final : public InputStream {
 public:
  PortAudioStream(std::shared_ptr<Library> library, PaStream* stream, std::unique_ptr<CallbackContext> ctx)
      : library_(std::move(library)), stream_(stream), ctx_(std::move(ctx)) {}
  ~PortAudioStream() override {
    // Set before the lock is taken, so a finished callback during the abort below already sees it.
    ctx_->closing.store(true);
    std::lock_guard lock(portaudio_mutex());
    // Pa_IsStreamStopped gives 0 for a running stream, which alone is aborted; the stream is
    // closed either way.
    if (Pa_IsStreamStopped(stream_) == 0) Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
  }
  PortAudioStream(const PortAudioStream&) = delete;
  PortAudioStream& operator=(const PortAudioStream&) = delete;

  util::Status play() override {
    std::lock_guard lock(portaudio_mutex());
    PaError err = Pa_StartStream(stream_);
    if (err != paNoError) return util::fail(error_text(err));
    return util::ok();
  }

 private:
  // Declared first, so destroyed last: PortAudio is released only after the stream is closed and
  // ctx_ freed.
  std::shared_ptr<Library> library_;
  PaStream* stream_;
  std::unique_ptr<CallbackContext> ctx_;
};

}  // namespace

PortAudioHost::PortAudioHost() : library_(std::make_shared<Library>()) {}
PortAudioHost::~PortAudioHost() = default;

// init is written only during construction, so it is read here without the lock.
bool PortAudioHost::available() const { return library_->init == paNoError; }

std::string PortAudioHost::init_error() const {
  if (available()) return std::string();
  // The lock is for error_text, which may read PortAudio's host error record.
  std::lock_guard lock(portaudio_mutex());
  return error_text(library_->init);
}

std::optional<DeviceRef> PortAudioHost::default_input_device() {
  if (!available()) return std::nullopt;
  std::lock_guard lock(portaudio_mutex());
  PaDeviceIndex index = Pa_GetDefaultInputDevice();
  if (index == paNoDevice) return std::nullopt;
  // The device holds the Library itself, so it stays usable after the host is destroyed.
  return std::make_shared<PortAudioDevice>(library_, index);
}

util::Result<std::vector<DeviceRef>> PortAudioHost::devices() {
  if (!available()) return util::fail(init_error());
  std::lock_guard lock(portaudio_mutex());
  // A negative count is a PortAudio error code.
  PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return util::fail(error_text(count));
  std::vector<DeviceRef> out;
  // Every index is listed, output-only devices included; captures() tells them apart.
  for (PaDeviceIndex i = 0; i < count; ++i) out.push_back(std::make_shared<PortAudioDevice>(library_, i));
  return out;
}

util::Result<std::unique_ptr<InputStream>> PortAudioHost::build_input_stream(const DeviceRef& device,
                                                                             const StreamConfig& config,
                                                                             InputDataCallback on_data,
                                                                             StreamErrorCallback on_error) {
  if (!available()) return util::fail(init_error());
  // Refuses devices made by another host, whose index would mean nothing to PortAudio.
  const auto* pa_device = dynamic_cast<const PortAudioDevice*>(device.get());
  if (!pa_device) return util::fail("not a PortAudio device");
  auto pa_format = to_pa_format(config.format);
  if (!pa_format) return util::fail("PortAudio cannot capture " + std::string(sample_format_name(config.format)));
  if (!on_data) return util::fail("no data callback");

  auto ctx = std::make_unique<CallbackContext>();
  ctx->on_data = std::move(on_data);
  ctx->on_error = on_error ? std::move(on_error) : [](std::string_view) {};
  // A channel count of zero counts as one for the sample arithmetic in input_callback.
  ctx->channels = config.channels == 0 ? 1 : config.channels;

  PaStreamParameters params{pa_device->index(), config.channels, *pa_format, pa_device->latency(), nullptr};
  PaStream* stream = nullptr;
  // Taken only after the callbacks are in ctx and held until the return, so the open and the
  // finished-callback setup happen under one lock.
  std::lock_guard lock(portaudio_mutex());
  // ctx's heap address is PortAudio's user data; moving the unique_ptr into the stream keeps that
  // address, and a failed open frees ctx on return.
  PaError err = Pa_OpenStream(&stream, &params, nullptr, config.sample_rate, paFramesPerBufferUnspecified, paClipOff,
                              input_callback, ctx.get());
  if (err != paNoError) return util::fail(error_text(err));
  // Set before the stream is returned, hence before play can start it.
  Pa_SetStreamFinishedCallback(stream, finished_callback);
  return std::unique_ptr<InputStream>(std::make_unique<PortAudioStream>(library_, stream, std::move(ctx)));
}

}  // namespace murmel::platform::linux_impl
