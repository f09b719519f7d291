#pragma once
// SystemMute over libpulse. Every call opens its own short connection with
// its own main loop, so it is safe from any thread and holds nothing between
// calls; it never starts a sound server (no autospawn), and every wait ends
// at the time-out given to the constructor.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/system_mute.h"

namespace murmel::platform::linux_impl {

class PulseSystemMute final : public SystemMute {
 public:
  // server: a PulseAudio server address; none for libpulse's own choice
  // (PULSE_SERVER, then the user's runtime folder).
  explicit PulseSystemMute(std::optional<std::string> server = std::nullopt,
                           std::chrono::milliseconds timeout = std::chrono::seconds(2));

  bool available() const override;
  util::Result<std::optional<std::string>> mute_default_output() override;
  util::Result<UnmuteOutcome> unmute(const std::string& device) override;

 private:
  std::optional<std::string> server_;
  std::chrono::milliseconds timeout_;
  // Keeps a mute and the unmute that follows it in call order.
  mutable std::mutex mutex_;
};

}  // namespace murmel::platform::linux_impl
