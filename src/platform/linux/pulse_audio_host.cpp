/*
 * Exposes the server's capture sources and playback sinks as AudioDevice objects, and opens
 * capture streams on them. default_input_device and devices each open a new PulseConnection, read
 * the endpoint lists through pulse_endpoints, and wrap each endpoint in a PulseDevice that keeps
 * its server name and sample spec. build_input_stream accepts only a PulseDevice that captures. It
 * passes that device's server name to PulseInputStream::open, which makes its own connection
 * instead of reusing one opened here.
 */
#include "platform/linux/pulse_audio_host.h"

#include <pulse/sample.h>

#include <array>

#include "platform/linux/pulse_endpoints.h"
#include "platform/linux/pulse_input_stream.h"

namespace murmel::platform::linux_impl {
namespace {

// supported_input_configs lists the formats in this order for each channel count, so the F32
// ranges come first.
constexpr std::array<SampleFormat, 4> kCapturedFormats{SampleFormat::F32, SampleFormat::I16, SampleFormat::I32,
                                                       SampleFormat::U8};
// Lower bound of every advertised rate range; the upper bound is PA_RATE_MAX.
constexpr std::uint32_t kMinRate = 8000;  // Hz

// Maps the source's native format for default_input_config. Anything without its own case, such as
// float32 or 24-bit, reports F32.
SampleFormat our_format(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_S16NE: return SampleFormat::I16;
    case PA_SAMPLE_S32NE: return SampleFormat::I32;
    case PA_SAMPLE_U8: return SampleFormat::U8;
    default: return SampleFormat::F32;  // the server converts anything else
  }
}

// One source or sink as the server listed it.
class PulseDevice final : public AudioDevice {
 public:
  PulseDevice(PulseEndpoint endpoint, bool source) : endpoint_(std::move(endpoint)), source_(source) {}

  const std::string& server_name() const { return endpoint_.name; }

  util::Result<std::string> name() const override { return endpoint_.display_name(); }
  bool captures() const override { return source_; }
  bool plays() const override { return !source_; }

  // Mono first: the server mixes down, and the capture path then has the least to do.
  util::Result<std::vector<InputConfigRange>> supported_input_configs() const override {
    std::vector<InputConfigRange> ranges;
    // A sink gets an empty list, not an error.
    if (!source_) return ranges;
    std::vector<std::uint16_t> channel_counts{1};
    // A stereo source yields the counts {1, 2}, so 2 × 4 = 8 ranges; a mono source yields only
    // {1}, so 4 ranges.
    if (endpoint_.sample_format.channels > 1) channel_counts.push_back(endpoint_.sample_format.channels);
    for (auto channels : channel_counts) {
      for (auto format : kCapturedFormats) {
        ranges.push_back(InputConfigRange{channels, kMinRate, PA_RATE_MAX, 0, 0, format});
      }
    }
    return ranges;
  }

  util::Result<StreamConfig> default_input_config() const override {
    if (!source_) return util::fail("device does not capture");
    // A spec with zero channels is reported as mono; the rate passes through unchanged.
    return StreamConfig{static_cast<std::uint16_t>(endpoint_.sample_format.channels ? endpoint_.sample_format.channels : 1),
                        endpoint_.sample_format.rate, our_format(endpoint_.sample_format.format)};
  }

 private:
  PulseEndpoint endpoint_;
  bool source_;
};

}  // namespace

PulseAudioHost::PulseAudioHost(std::optional<std::string> server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

// Opens a full connection and drops it at once, so each call can take up to timeout_.
bool PulseAudioHost::available() const { return PulseConnection::open(server_, timeout_).ok(); }

std::optional<DeviceRef> PulseAudioHost::default_input_device() {
  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return std::nullopt;
  // Two reads on one connection: first the default source's name, then the source list to find its
  // endpoint. A default missing from that list gives nullopt.
  auto defaults = server_defaults(**conn);
  if (!defaults || !defaults->source) return std::nullopt;
  auto sources = list_sources(**conn);
  if (!sources) return std::nullopt;
  for (auto& source : *sources) {
    // Matched by server name, not description. The endpoint is moved out of a list that is
    // discarded afterwards.
    if (source.name == *defaults->source) return std::make_shared<PulseDevice>(std::move(source), true);
  }
  return std::nullopt;
}

util::Result<std::vector<DeviceRef>> PulseAudioHost::devices() {
  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  auto sources = list_sources(**conn);
  if (!sources) return util::fail(sources.error());
  auto sinks = list_sinks(**conn);
  if (!sinks) return util::fail(sinks.error());
  std::vector<DeviceRef> out;
  for (auto& source : *sources) {
    // Monitor sources are skipped. All sinks follow all sources in the result.
    if (!source.monitor) out.push_back(std::make_shared<PulseDevice>(std::move(source), true));
  }
  for (auto& sink : *sinks) out.push_back(std::make_shared<PulseDevice>(std::move(sink), false));
  return out;
}

util::Result<std::unique_ptr<InputStream>> PulseAudioHost::build_input_stream(const DeviceRef& device,
                                                                             const StreamConfig& config,
                                                                             InputDataCallback on_data,
                                                                             StreamErrorCallback on_error) {
  // A device from another host fails the cast and is rejected.
  const auto* pulse_device = dynamic_cast<const PulseDevice*>(device.get());
  if (!pulse_device) return util::fail("not a PulseAudio device");
  if (!pulse_device->captures()) return util::fail("the device does not capture");
  auto stream = PulseInputStream::open(server_, timeout_, pulse_device->server_name(), config, std::move(on_data),
                                       std::move(on_error));
  if (!stream) return util::fail(stream.error());
  return std::unique_ptr<InputStream>(std::move(stream).value());
}

}  // namespace murmel::platform::linux_impl
