#pragma once
// PortAudioHost: AudioHost over PortAudio (ALSA; PulseAudio and PipeWire
// through ALSA's plugins). PortAudio reports no configuration ranges, so each
// device's formats and channel counts are probed at 16 kHz and its default rate.
#include <memory>

#include "platform/audio_host.h"

namespace murmel::platform::linux_impl {

class PortAudioHost final : public AudioHost {
 public:
  PortAudioHost();
  ~PortAudioHost() override;
  PortAudioHost(const PortAudioHost&) = delete;
  PortAudioHost& operator=(const PortAudioHost&) = delete;

  bool available() const override;
  std::optional<DeviceRef> default_input_device() override;
  util::Result<std::vector<DeviceRef>> devices() override;
  util::Result<std::unique_ptr<InputStream>> build_input_stream(const DeviceRef& device, const StreamConfig& config,
                                                                InputDataCallback on_data,
                                                                StreamErrorCallback on_error) override;

  // The library's own start-up error, when available() is false.
  std::string init_error() const;

  struct Library;

 private:
  std::shared_ptr<Library> library_;
};

}  // namespace murmel::platform::linux_impl
