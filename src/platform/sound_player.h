#pragma once
// SoundPlayer: plays a sound file on an output device and returns when the
// sound has finished. Each play opens its own stream and closes it after,
// so two sounds may play at once and a changed device takes effect at once.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

struct OutputDevice {
  std::size_t index = 0;          // position in the host's list; valid for play()
  util::Result<std::string> name;  // a device whose name cannot be read carries the error
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // False when the audio library could not start.
  virtual bool available() const = 0;

  // The devices that play sound, in the host's order.
  virtual util::Result<std::vector<OutputDevice>> output_devices() = 0;

  // Decodes the WAV file and plays it on `device` (an index from
  // output_devices(); none: the default output device) in the device's
  // default configuration, the file's rate and channels converted to it.
  // `volume` is a linear gain (a non-finite one counts as 1.0); samples are
  // clipped to [-1, 1] after it. Blocks until the sound has been played.
  virtual util::Status play(const std::filesystem::path& file, std::optional<std::size_t> device, float volume) = 0;
};

}  // namespace murmel::platform
