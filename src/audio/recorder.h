#pragma once
// Recorder: what the recording manager drives of a recorder (an AudioRecorder
// in the program): open the microphone, start and stop a recording, close.
#include <optional>
#include <vector>

#include "platform/audio_host.h"
#include "util/result.h"

namespace murmel::audio {

class Recorder {
 public:
  virtual ~Recorder() = default;
  // The system's default input device when none is given.
  virtual util::Status open(std::optional<platform::DeviceRef> device) = 0;
  virtual util::Status start() = 0;
  // The recording's samples, mono at 16 kHz.
  virtual util::Result<std::vector<float>> stop() = 0;
  virtual util::Status close() = 0;
};

}  // namespace murmel::audio
