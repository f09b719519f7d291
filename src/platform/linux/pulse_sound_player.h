#pragma once
// SoundPlayer over libpulse, for desktops where a PulseAudio or PipeWire
// server answers: the output devices are the server's sinks, named by their
// descriptions and read anew on every call. Each sound gets its own
// connection and playback stream on the calling thread, so sounds may
// overlap; play() returns once the server has played the last sample.
#include <chrono>
#include <optional>
#include <string>

#include "platform/sound_player.h"

namespace murmel::platform::linux_impl {

class PulseSoundPlayer final : public SoundPlayer {
 public:
  // server: a server address; none for libpulse's own choice. Waits for the
  // server end after `timeout` (playing a sound takes its length on top).
  explicit PulseSoundPlayer(std::optional<std::string> server = std::nullopt,
                            std::chrono::milliseconds timeout = std::chrono::seconds(2));

  bool available() const override;
  // `index` is the server's sink index.
  util::Result<std::vector<OutputDevice>> output_devices() override;
  // A sink that is gone by now gives way to the server's default sink.
  util::Status play(const std::filesystem::path& file, std::optional<std::size_t> device, float volume) override;

 private:
  std::optional<std::string> server_;
  std::chrono::milliseconds timeout_;
};

}  // namespace murmel::platform::linux_impl
