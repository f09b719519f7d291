#include "audio/input_stream.h"

#include "util/debug_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "util/log.h"

namespace murmel::audio {

using platform::SampleFormat;
using platform::StreamConfig;

util::Result<std::vector<AudioDevice>> list_input_devices(platform::AudioHost& host) {
  std::optional<std::string> default_name;
  if (auto def = host.default_input_device()) {
    if (auto name = (*def)->name()) default_name = std::move(name.value());
  }
  auto all = host.devices();
  if (!all) return util::fail(all.error());
  std::vector<AudioDevice> out;
  for (auto& device : all.value()) {
    if (!device->captures()) continue;
    auto name = device->name();
    AudioDevice entry;
    entry.index = std::to_string(out.size());
    entry.name = name ? name.value() : "Unknown";
    // By name alone: devices sharing the default's name are all marked.
    entry.is_default = default_name.has_value() && *default_name == entry.name;
    entry.device = device;
    out.push_back(std::move(entry));
  }
  return out;
}

namespace {

int format_rank(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return 4;
    case SampleFormat::I16: return 3;
    case SampleFormat::I32: return 2;
    default: return 1;
  }
}

bool covers(const platform::InputConfigRange& r, std::uint32_t rate) {
  return r.min_sample_rate <= rate && rate <= r.max_sample_rate;
}

// The best capturable range, by format rank, first listed among equals.
const platform::InputConfigRange* best_capturable(const std::vector<platform::InputConfigRange>& ranges,
                                                  std::optional<std::uint32_t> rate) {
  const platform::InputConfigRange* best = nullptr;
  for (const auto& r : ranges) {
    if (!platform::is_capturable(r.format)) continue;
    if (rate && !covers(r, *rate)) continue;
    if (!best || format_rank(r.format) > format_rank(best->format)) best = &r;
  }
  return best;
}


}  // namespace

// 16 kHz in the best capturable format when any range offers it; else the
// device's default configuration. Formats that cannot be captured are
// passed over whenever a capturable one exists: a default configuration in
// such a format gives way to a capturable range at the default rate, or
// failing that to the capturable range nearest to it.
util::Result<StreamConfig> choose_stream_config(const platform::AudioDevice& device) {
  auto ranges = device.supported_input_configs();
  if (!ranges) return util::fail("Failed to fetch preferred config: " + ranges.error());
  if (const auto* best = best_capturable(ranges.value(), 16000u)) {
    return StreamConfig{best->channels, 16000u, best->format};
  }
  auto def = device.default_input_config();
  if (!def) return util::fail("Failed to fetch preferred config: " + def.error());
  StreamConfig config = def.value();
  if (platform::is_capturable(config.format)) return config;
  if (const auto* same_rate = best_capturable(ranges.value(), config.sample_rate)) {
    return StreamConfig{same_rate->channels, config.sample_rate, same_rate->format};
  }
  if (const auto* any = best_capturable(ranges.value(), std::nullopt)) {
    std::uint32_t rate = std::clamp(config.sample_rate, any->min_sample_rate, any->max_sample_rate);
    return StreamConfig{any->channels, rate, any->format};
  }
  return config;  // nothing capturable: the opening reports the format
}

util::Result<OpenedInputStream> open_input_stream(platform::AudioHost& host, const platform::DeviceRef& device,
                                                  AudioChannel audio_tx, std::shared_ptr<std::atomic<bool>> stop_flag) {
  auto config = choose_stream_config(*device);
  if (!config) return util::fail(config.error());

  auto name = device->name();
  std::string device_text = name ? "Ok(" + util::debug_quoted(name.value()) + ")" : "Err(" + util::debug_quoted(name.error()) + ")";
  log::info(kRecorderLogTarget, "Using device: {}\nSample rate: {}\nChannels: {}\nFormat: {}", device_text,
            config->sample_rate, config->channels, platform::sample_format_name(config->format));

  if (!platform::is_capturable(config->format)) {
    return util::fail(fmt::format("Unsupported sample format: {}", platform::sample_format_name(config->format)));
  }
  auto stats = std::make_shared<CaptureStats>();
  auto state = std::make_shared<CaptureCallback>(std::move(audio_tx), std::move(stop_flag), config->channels, stats);
  auto on_data = make_data_callback(config->format, std::move(state));
  auto stream = host.build_input_stream(device, config.value(), std::move(on_data), make_error_callback(stats));
  if (!stream) return util::fail("Failed to build input stream: " + stream.error());
  if (auto played = stream.value()->play(); !played) {
    return util::fail("Failed to start microphone stream: " + played.error());
  }
  return OpenedInputStream{std::move(stream.value()), config->sample_rate, std::move(stats)};
}

bool is_microphone_access_denied(std::string_view error) {
  // ASCII lower-casing finds the same matches as full Unicode lower-casing:
  // the three needles are ASCII and no other character lowers onto them.
  std::string lower(error);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower.find("access is denied") != std::string::npos || lower.find("permission denied") != std::string::npos ||
         lower.find("0x80070005") != std::string::npos;
}

}  // namespace murmel::audio
