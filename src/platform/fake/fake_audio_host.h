#pragma once
// FakeAudioHost: scripted capture devices for tests. A device plays a signal
// (scripted samples or a WAV file) as a microphone, in any capturable format,
// rate and channel count, buffer by buffer on a thread of its own at the pace
// a real device keeps. It can fail where the real library can (names, ranges,
// default configuration, building, starting, stream errors) and can stop
// delivering altogether, as a device that has gone silent does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_host.h"

namespace murmel::platform::fake {

// What a device does once its signal has been delivered.
enum class AfterSignal { Silence, Loop, Stall };

struct FakeSignal {
  std::vector<float> interleaved;  // in [-1, 1], converted to the stream's format on delivery
  std::uint16_t channels = 1;      // of `interleaved`; mixed or copied to the stream's channels
};

struct FakeDeviceSpec {
  std::optional<std::string> name = "Fake Microphone";  // none: reading the name fails
  bool captures = true;
  bool plays = false;
  std::vector<InputConfigRange> ranges;
  std::optional<std::string> ranges_error;  // reading the ranges fails with this text
  StreamConfig default_config{1, 48000, SampleFormat::F32};
  std::optional<std::string> default_config_error;
  std::optional<std::string> build_error;
  std::optional<std::string> start_error;

  FakeSignal signal;
  AfterSignal after = AfterSignal::Silence;
  std::size_t frames_per_buffer = 0;  // 0: 10 ms at the stream's rate
  double speed = 1.0;                 // > 1 delivers faster than real time
};

// The state of one fake device, shared by its handles and streams.
class FakeMicrophone {
 public:
  explicit FakeMicrophone(FakeDeviceSpec device_spec) : spec_(std::move(device_spec)) {}

  const FakeDeviceSpec& device_spec() const { return spec_; }

  // Stops or resumes delivery on every open stream.
  void stall(bool stalled);
  bool stalled() const { return stalled_.load(); }
  // While held, building a stream on this device hangs, as a wedged driver
  // does; the build goes on once released (or after a minute, so that a
  // test that forgets cannot hang for ever).
  void hold_builds(bool held);
  // Called by the host: waits while builds are held.
  void wait_while_builds_held();
  // Builds waiting in wait_while_builds_held() now.
  int builds_waiting() const;
  // The next buffer's error callback reports this text.
  void inject_stream_error(std::string text);
  std::optional<std::string> take_stream_error();

  // Called by streams.
  void stream_opened(const StreamConfig& config);
  void stream_closed();
  void buffer_delivered(bool signal_done);

  int open_streams() const;
  int streams_built() const;
  std::optional<StreamConfig> last_config() const;
  std::size_t buffers_delivered() const;
  // Waits (real time) until the whole signal has been delivered at least once.
  bool wait_signal_delivered(std::chrono::milliseconds timeout) const;
  // Waits (real time) until at least `n` buffers have been delivered in all.
  bool wait_buffers(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  FakeDeviceSpec spec_;
  std::atomic<bool> stalled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<std::string> pending_error_;
  bool builds_held_ = false;
  int builds_waiting_ = 0;
  int open_streams_ = 0;
  int streams_built_ = 0;
  std::optional<StreamConfig> last_config_;
  std::size_t buffers_ = 0;
  bool signal_done_ = false;
};

class FakeAudioHost final : public AudioHost {
 public:
  FakeAudioHost() = default;

  // Adds a device in enumeration order; returns its control state.
  std::shared_ptr<FakeMicrophone> add_device(FakeDeviceSpec device_spec);
  // Which added device (by position) is the default input; none by default
  // unless a capturing device was added first.
  void set_default_input(std::optional<std::size_t> position);
  void fail_enumeration(std::optional<std::string> error);
  DeviceRef device(std::size_t position) const;

  bool available() const override { return true; }
  std::optional<DeviceRef> default_input_device() override;
  util::Result<std::vector<DeviceRef>> devices() override;
  util::Result<std::unique_ptr<InputStream>> build_input_stream(const DeviceRef& device, const StreamConfig& config,
                                                                InputDataCallback on_data,
                                                                StreamErrorCallback on_error) override;

 private:
  mutable std::mutex mutex_;
  std::vector<DeviceRef> devices_;
  std::optional<std::size_t> default_input_;
  bool default_set_ = false;
  std::optional<std::string> enumeration_error_;
};

// Every capturable format at one rate and channel count, F32 first.
std::vector<InputConfigRange> ranges_at(std::uint32_t rate, std::uint16_t channels,
                                        std::vector<SampleFormat> formats = {SampleFormat::F32, SampleFormat::I16,
                                                                             SampleFormat::I32, SampleFormat::I8,
                                                                             SampleFormat::U8});

// A device description that plays a WAV file (read with libsndfile) at the file's own
// rate and channel count, offering `formats` at that rate only.
util::Result<FakeDeviceSpec> wav_microphone(const std::string& path,
                                            std::vector<SampleFormat> formats = {SampleFormat::F32});

}  // namespace murmel::platform::fake
