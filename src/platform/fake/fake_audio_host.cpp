/*
 * Simulates capture devices for tests: each added device shares one FakeMicrophone holding its
 * fixed description plus the switches and counters a test drives. FakeDevice handles answer
 * queries from that description; FakeInputStreams, once played, run a thread that paces buffers by
 * a steady-clock deadline and encodes the signal into the stream's format. Streams report opening,
 * closing and each buffer back to the FakeMicrophone, whose condition variable lets tests wait on
 * those counts.
 */
#include "platform/fake/fake_audio_host.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace murmel::platform::fake {

void FakeMicrophone::stall(bool stalled) { stalled_.store(stalled); }

void FakeMicrophone::hold_builds(bool held) {
  {
    std::lock_guard lock(mutex_);
    builds_held_ = held;
  }
  // Wakes builds parked in wait_while_builds_held so they recheck the flag.
  changed_.notify_all();
}

void FakeMicrophone::wait_while_builds_held() {
  std::unique_lock lock(mutex_);
  // Counted and announced before waiting, so a test can see that a build has reached the hold.
  ++builds_waiting_;
  changed_.notify_all();
  // After a minute the wait ends even while still held, and the build goes on.
  changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !builds_held_; });
  --builds_waiting_;
}

int FakeMicrophone::builds_waiting() const {
  std::lock_guard lock(mutex_);
  return builds_waiting_;
}

void FakeMicrophone::inject_stream_error(std::string text) {
  std::lock_guard lock(mutex_);
  pending_error_ = std::move(text);
}

std::optional<std::string> FakeMicrophone::take_stream_error() {
  std::lock_guard lock(mutex_);
  // One-shot: the first stream thread to take it reports it, so with several open streams only one
  // of them reports each injected error.
  auto error = std::move(pending_error_);
  pending_error_.reset();
  return error;
}

void FakeMicrophone::stream_opened(const StreamConfig& config) {
  std::lock_guard lock(mutex_);
  // open_streams_ counts streams alive now, streams_built_ every stream ever made; last_config_
  // keeps only the latest.
  ++open_streams_;
  ++streams_built_;
  last_config_ = config;
}

void FakeMicrophone::stream_closed() {
  {
    std::lock_guard lock(mutex_);
    --open_streams_;
  }
  changed_.notify_all();
}

void FakeMicrophone::buffer_delivered(bool signal_done) {
  {
    std::lock_guard lock(mutex_);
    ++buffers_;
    // Sticky: once any stream has finished the signal, it stays true for later waits.
    signal_done_ = signal_done_ || signal_done;
  }
  changed_.notify_all();
}

int FakeMicrophone::open_streams() const {
  std::lock_guard lock(mutex_);
  return open_streams_;
}

int FakeMicrophone::streams_built() const {
  std::lock_guard lock(mutex_);
  return streams_built_;
}

std::optional<StreamConfig> FakeMicrophone::last_config() const {
  std::lock_guard lock(mutex_);
  return last_config_;
}

std::size_t FakeMicrophone::buffers_delivered() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

bool FakeMicrophone::wait_signal_delivered(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return signal_done_; });
}

bool FakeMicrophone::wait_buffers(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return buffers_ >= n; });
}

namespace {

// Every query reads the shared description afresh; it has no setter after construction, so no lock
// is taken.
class FakeDevice final : public AudioDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakeMicrophone> mic) : mic_(std::move(mic)) {}
  const std::shared_ptr<FakeMicrophone>& mic() const { return mic_; }

  util::Result<std::string> name() const override {
    if (!mic_->device_spec().name) return util::fail("the device name cannot be read");
    return *mic_->device_spec().name;
  }
  bool captures() const override { return mic_->device_spec().captures; }
  bool plays() const override { return mic_->device_spec().plays; }
  util::Result<std::vector<InputConfigRange>> supported_input_configs() const override {
    if (mic_->device_spec().ranges_error) return util::fail(*mic_->device_spec().ranges_error);
    // The ranges error wins over a non-capturing device, which yields an empty list rather than a
    // failure.
    if (!mic_->device_spec().captures) return std::vector<InputConfigRange>{};
    return mic_->device_spec().ranges;
  }
  util::Result<StreamConfig> default_input_config() const override {
    if (mic_->device_spec().default_config_error) return util::fail(*mic_->device_spec().default_config_error);
    return mic_->device_spec().default_config;
  }

 private:
  std::shared_ptr<FakeMicrophone> mic_;
};

template <class T>
void put(std::vector<std::byte>& out, T value) {
  std::byte bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// One float sample in the stream's format, as a device would deliver it.
void encode(std::vector<std::byte>& out, float x, SampleFormat format) {
  // Integer formats scale the clamped value and clamp again at the type's range: for I16, 0.5
  // gives 16384, 1.0 gives 32768 held at 32767, -1.0 gives -32768; F32 writes the sample as given.
  const double v = std::clamp(static_cast<double>(x), -1.0, 1.0);
  switch (format) {
    case SampleFormat::F32: put(out, x); break;
    case SampleFormat::I16: put(out, static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L))); break;
    case SampleFormat::I32:
      put(out, static_cast<std::int32_t>(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL)));
      break;
    case SampleFormat::I8: put(out, static_cast<std::int8_t>(std::clamp(std::lround(v * 128.0), -128L, 127L))); break;
    case SampleFormat::U8:
      // U8 is I8 shifted by 128: -1.0 gives 0, 0.0 gives 128, 0.5 gives 192.
      put(out, static_cast<std::uint8_t>(std::clamp(std::lround(v * 128.0), -128L, 127L) + 128));
      break;
    default: break;
  }
}

// Counts itself open on the shared microphone from construction to destruction; no buffer flows
// until play starts the delivery thread.
class FakeInputStream final : public InputStream {
 public:
  FakeInputStream(std::shared_ptr<FakeMicrophone> mic, StreamConfig config, InputDataCallback on_data,
                  StreamErrorCallback on_error)
      : mic_(std::move(mic)), config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
    mic_->stream_opened(config_);
  }
  ~FakeInputStream() override {
    // The thread is stopped and joined before the close is reported, so open_streams drops only
    // once the thread can no longer call on_data_.
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    mic_->stream_closed();
  }

  util::Status play() override {
    // The start error is checked on every call; a second play on a running stream starts no second
    // thread.
    if (mic_->device_spec().start_error) return util::fail(*mic_->device_spec().start_error);
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { deliver(stop); });
    return util::ok();
  }

 private:
  // The signal frame `f` on stream channel `ch`.
  float sample(std::size_t f, std::size_t ch) const {
    const auto& sig = mic_->device_spec().signal;
    const std::size_t sc = sig.channels == 0 ? 1 : sig.channels;
    // Matching channel counts copy, a mono signal is repeated on every stream channel, and
    // otherwise every stream channel gets the mean of all signal channels, so stereo 0.2 and 0.6
    // into one channel gives 0.4.
    if (sc == config_.channels) return sig.interleaved[f * sc + ch];
    if (sc == 1) return sig.interleaved[f];
    float sum = 0.0f;
    for (std::size_t c = 0; c < sc; ++c) sum += sig.interleaved[f * sc + c];
    return sum / static_cast<float>(sc);
  }

  void deliver(std::stop_token stop) {
    const auto& device_spec = mic_->device_spec();
    const std::size_t channels = config_.channels == 0 ? 1 : config_.channels;
    // The default buffer is a hundredth of a second, so 48000 Hz gives 480 frames; rates under 100
    // Hz still get one frame.
    const std::size_t per_buffer = device_spec.frames_per_buffer ? device_spec.frames_per_buffer
                                                          : std::max<std::size_t>(1, config_.sample_rate / 100);
    const std::size_t sc = device_spec.signal.channels == 0 ? 1 : device_spec.signal.channels;
    const std::size_t signal_frames = device_spec.signal.interleaved.size() / sc;
    // Speed scales the pace, with floors of 1e-3 for speed and 1 frame per second: at 48000 Hz and
    // speed 2, a 480-frame buffer takes 5 ms.
    const double rate = std::max(1.0, static_cast<double>(config_.sample_rate) * std::max(device_spec.speed, 1e-3));
    const auto buffer_time = std::chrono::duration<double>(static_cast<double>(per_buffer) / rate);

    std::vector<std::byte> bytes;
    bytes.reserve(per_buffer * channels * sample_format_bytes(config_.format));
    std::size_t position = 0;  // next signal frame
    // An empty signal counts as delivered from the first buffer on; with Stall it means no buffer
    // is ever delivered.
    bool done = signal_frames == 0;
    // Deadlines advance from the start time by fixed steps, so the pace does not drift with the
    // time spent in callbacks.
    auto deadline = std::chrono::steady_clock::now();
    std::mutex m;
    std::condition_variable_any cv;
    while (!stop.stop_requested()) {
      // A device fills its buffer before it hands it over.
      deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(buffer_time);
      {
        std::unique_lock lock(m);
        // The predicate never holds, so this returns only at the deadline or when the destructor
        // requests stop, which the stop-aware wait notices at once.
        cv.wait_until(lock, stop, deadline, [] { return false; });
      }
      if (stop.stop_requested()) break;
      if (mic_->stalled() || (done && device_spec.after == AfterSignal::Stall)) {
        // Resetting the deadline makes a resumed stream carry on from now instead of sending the
        // missed buffers in a burst.
        deadline = std::chrono::steady_clock::now();
        continue;
      }
      // A pending injected error is reported on this thread just before the next buffer's data.
      if (auto error = mic_->take_stream_error(); error && on_error_) on_error_(*error);

      bytes.clear();
      // Past the signal's end, Silence pads with zeros, Loop wraps to frame 0 and Stall cuts the
      // buffer short: with 1000 frames and 480 per buffer, the third buffer holds frames 960 to
      // 999 followed by 440 zero frames, by frames 0 to 439, or by nothing.
      for (std::size_t f = 0; f < per_buffer; ++f) {
        const bool have = position < signal_frames;
        for (std::size_t ch = 0; ch < channels; ++ch) encode(bytes, have ? sample(position, ch) : 0.0f, config_.format);
        if (have && ++position == signal_frames) {
          done = true;
          if (device_spec.after == AfterSignal::Loop) position = 0;
          if (device_spec.after == AfterSignal::Stall) break;
        }
      }
      const std::size_t samples = bytes.size() / sample_format_bytes(config_.format);
      on_data_(bytes.data(), samples);
      mic_->buffer_delivered(done);
    }
  }

  std::shared_ptr<FakeMicrophone> mic_;
  StreamConfig config_;
  InputDataCallback on_data_;
  StreamErrorCallback on_error_;
  std::jthread thread_;
};

}  // namespace

std::shared_ptr<FakeMicrophone> FakeAudioHost::add_device(FakeDeviceSpec device_spec) {
  auto mic = std::make_shared<FakeMicrophone>(std::move(device_spec));
  std::lock_guard lock(mutex_);
  devices_.push_back(std::make_shared<FakeDevice>(mic));
  // Only while no default was set explicitly: adding a non-capturing then a capturing device makes
  // position 1 the default, and later devices do not change it; set_default_input(nullopt) ends
  // this automatic choice.
  if (!default_set_ && !default_input_ && mic->device_spec().captures) default_input_ = devices_.size() - 1;
  return mic;
}

void FakeAudioHost::set_default_input(std::optional<std::size_t> position) {
  std::lock_guard lock(mutex_);
  default_input_ = position;
  default_set_ = true;
}

void FakeAudioHost::fail_enumeration(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  enumeration_error_ = std::move(error);
}

DeviceRef FakeAudioHost::device(std::size_t position) const {
  std::lock_guard lock(mutex_);
  return devices_.at(position);
}

std::optional<DeviceRef> FakeAudioHost::default_input_device() {
  std::lock_guard lock(mutex_);
  // A position past the added devices, which set_default_input accepts, reads as no default.
  if (!default_input_ || *default_input_ >= devices_.size()) return std::nullopt;
  return devices_[*default_input_];
}

util::Result<std::vector<DeviceRef>> FakeAudioHost::devices() {
  std::lock_guard lock(mutex_);
  if (enumeration_error_) return util::fail(*enumeration_error_);
  return devices_;
}

util::Result<std::unique_ptr<InputStream>> FakeAudioHost::build_input_stream(const DeviceRef& device,
                                                                             const StreamConfig& config,
                                                                             InputDataCallback on_data,
                                                                             StreamErrorCallback on_error) {
  const auto* fake = dynamic_cast<const FakeDevice*>(device.get());
  if (!fake) return util::fail("not a device of this host");
  // Waits without the host's lock, so other host calls go on while a build is held; the hold comes
  // before the description's checks.
  fake->mic()->wait_while_builds_held();
  const auto& device_spec = fake->mic()->device_spec();
  if (device_spec.build_error) return util::fail(*device_spec.build_error);
  if (!device_spec.captures) return util::fail("the device does not capture");
  // A missing data callback is reported with the same unsupported-format text.
  if (!is_capturable(config.format) || !on_data) {
    return util::fail("sample format " + std::string(sample_format_name(config.format)) + " not supported");
  }
  return std::unique_ptr<InputStream>(
      std::make_unique<FakeInputStream>(fake->mic(), config, std::move(on_data), std::move(on_error)));
}

std::vector<InputConfigRange> ranges_at(std::uint32_t rate, std::uint16_t channels, std::vector<SampleFormat> formats) {
  std::vector<InputConfigRange> out;
  // Each range pins the rate to one value, one range per format in the given order.
  for (SampleFormat f : formats) out.push_back(InputConfigRange{channels, rate, rate, 64, 8192, f});
  return out;
}

util::Result<FakeDeviceSpec> wav_microphone(const std::string& path, std::vector<SampleFormat> formats) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return util::fail("cannot open " + path + ": " + sf_strerror(nullptr));
  std::vector<float> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  // The vector was sized from the frame count the header announces; cutting it to the frames
  // actually read keeps a short read from leaving trailing zeros.
  samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
  // The first format becomes the default configuration's format, so an empty list falls back to
  // F32.
  if (formats.empty()) formats.push_back(SampleFormat::F32);

  FakeDeviceSpec device_spec;
  device_spec.name = "WAV Microphone";
  const auto rate = static_cast<std::uint32_t>(info.samplerate);
  const auto channels = static_cast<std::uint16_t>(info.channels);
  device_spec.ranges = ranges_at(rate, channels, formats);
  device_spec.default_config = StreamConfig{channels, rate, formats.front()};
  device_spec.signal = FakeSignal{std::move(samples), channels};
  return device_spec;
}

}  // namespace murmel::platform::fake
