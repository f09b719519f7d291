#pragma once
// PulseAudioHost: AudioHost over libpulse, for desktops where a PulseAudio or
// PipeWire server answers. The devices are the server's sources (monitors of
// outputs left out) and sinks, named by their descriptions and read anew on
// every call, so a headset plugged in later shows up in the next list. The
// server converts rate, format and channels, so every source offers every
// capturable format at any rate. A capture stream whose device is gone by
// the time it is opened falls back to the server's default source.
#include <chrono>
#include <optional>
#include <string>

#include "platform/audio_host.h"

namespace murmel::platform::linux_impl {

class PulseAudioHost final : public AudioHost {
 public:
  // server: a server address; none for libpulse's own choice. Every wait
  // for the server ends after `timeout`.
  explicit PulseAudioHost(std::optional<std::string> server = std::nullopt,
                          std::chrono::milliseconds timeout = std::chrono::seconds(2));

  // True while a server answers.
  bool available() const override;
  std::optional<DeviceRef> default_input_device() override;
  util::Result<std::vector<DeviceRef>> devices() override;
  util::Result<std::unique_ptr<InputStream>> build_input_stream(const DeviceRef& device, const StreamConfig& config,
                                                                InputDataCallback on_data,
                                                                StreamErrorCallback on_error) override;

 private:
  std::optional<std::string> server_;
  std::chrono::milliseconds timeout_;
};

}  // namespace murmel::platform::linux_impl
