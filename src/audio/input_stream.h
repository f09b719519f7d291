#pragma once
// The microphone side of the recorder: listing capture devices, choosing a
// stream configuration and opening the stream whose callback feeds the
// recorder's audio channel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_chunk.h"
#include "audio/capture_callback.h"
#include "platform/audio_host.h"
#include "util/result.h"

namespace murmel::audio {

inline constexpr std::string_view kRecorderLogTarget = "murmel_lib::audio_toolkit::audio::recorder";

// One capture device as listed. `device` never reaches the front end.
struct AudioDevice {
  std::string index;  // zero-based position among the capture devices, in decimal
  std::string name;   // "Unknown" when the name cannot be read
  bool is_default = false;
  platform::DeviceRef device;
};

util::Result<std::vector<AudioDevice>> list_input_devices(platform::AudioHost& host);

// The configuration a stream on `device` is opened with (see the .cpp for the rule).
util::Result<platform::StreamConfig> choose_stream_config(const platform::AudioDevice& device);

struct OpenedInputStream {
  std::unique_ptr<platform::InputStream> stream;  // capture runs while this is held
  std::uint32_t sample_rate = 0;                 // Hz
  std::shared_ptr<CaptureStats> stats;           // failures the callbacks counted
};

// Builds and starts the stream. On failure `audio_tx` and `stop_flag` are
// released before the error returns.
util::Result<OpenedInputStream> open_input_stream(platform::AudioHost& host, const platform::DeviceRef& device,
                                                  AudioChannel audio_tx, std::shared_ptr<std::atomic<bool>> stop_flag);

// True when an error text names a denied microphone access.
bool is_microphone_access_denied(std::string_view error);

}  // namespace murmel::audio
