#pragma once
// The server's sources and sinks as libpulse reports them, read anew on
// every call over a PulseConnection.
#include <pulse/sample.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/pulse_connection.h"

namespace murmel::platform::linux_impl {

struct PulseEndpoint {
  std::uint32_t index = 0;  // the server's index, stable while the endpoint exists
  std::string name;         // the server's name ("alsa_input....")
  std::string description;  // what a user reads ("Built-in Audio Analog Stereo")
  pa_sample_spec sample_format{};
  bool monitor = false;  // a sink's monitor source, not a microphone

  // The description, or the name when there is none.
  const std::string& display_name() const { return description.empty() ? name : description; }
};

struct PulseDefaults {
  std::optional<std::string> source;  // names
  std::optional<std::string> sink;
};

util::Result<std::vector<PulseEndpoint>> list_sources(PulseConnection& conn);
util::Result<std::vector<PulseEndpoint>> list_sinks(PulseConnection& conn);
util::Result<PulseDefaults> server_defaults(PulseConnection& conn);

}  // namespace murmel::platform::linux_impl
