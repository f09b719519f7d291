#pragma once
// AudioHost: the machine's audio devices and capture streams, as the audio
// device library offers them. Buffers reach the data callback interleaved and
// in the device's own sample format; turning them into mono floats is the
// caller's business (audio/), so every host feeds the same conversion code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

// In the device library's order. Only F32, I16, I32, I8 and U8 can be captured.
enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8", "I16", ... "F64".
std::string_view sample_format_name(SampleFormat format);
bool is_capturable(SampleFormat format);
// Bytes per sample as delivered to the data callback (I24 is packed in 3 bytes).
std::size_t sample_format_bytes(SampleFormat format);

// One supported input configuration range of a device.
struct InputConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_sample_rate = 0;  // Hz
  std::uint32_t max_sample_rate = 0;  // Hz
  std::uint32_t min_buffer_frames = 0;
  std::uint32_t max_buffer_frames = 0;
  SampleFormat format = SampleFormat::F32;

  bool operator==(const InputConfigRange&) const = default;
};

// What a stream is opened with; the buffer size is always the device's default.
struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;  // Hz
  SampleFormat format = SampleFormat::F32;

  bool operator==(const StreamConfig&) const = default;
};

// One audio endpoint. Handles are shared: the recorder and its worker each
// keep a reference for as long as they need the device.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual util::Result<std::string> name() const = 0;
  virtual bool captures() const = 0;
  virtual bool plays() const = 0;
  // Empty for a device that cannot capture.
  virtual util::Result<std::vector<InputConfigRange>> supported_input_configs() const = 0;
  virtual util::Result<StreamConfig> default_input_config() const = 0;
};
using DeviceRef = std::shared_ptr<const AudioDevice>;

// `data` holds `samples` interleaved samples (frames × channels) in the
// stream's format; valid only during the call. Runs on the library's capture
// thread: it must not block, log or allocate without bound.
using InputDataCallback = std::function<void(const void* data, std::size_t samples)>;
// Stream errors (overruns, a lost device); same thread and rules as above.
using StreamErrorCallback = std::function<void(std::string_view error)>;

// A built input stream. Destroying it stops the capture; after the
// destructor returns no callback runs any more.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual util::Status play() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // False when the audio library could not start (no sound system at all).
  virtual bool available() const = 0;
  // The system's default capture device, if there is one.
  virtual std::optional<DeviceRef> default_input_device() = 0;
  // Every active endpoint, render and capture alike, in the system's order.
  virtual util::Result<std::vector<DeviceRef>> devices() = 0;
  virtual util::Result<std::unique_ptr<InputStream>> build_input_stream(const DeviceRef& device,
                                                                        const StreamConfig& config,
                                                                        InputDataCallback on_data,
                                                                        StreamErrorCallback on_error) = 0;
};

}  // namespace murmel::platform
