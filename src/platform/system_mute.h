#pragma once
// SystemMute: mutes and unmutes the system's default output device while a
// recording runs. Only what we muted is ever unmuted: mute_default_output()
// tells which device it changed, and unmute() takes that device by name, so
// a device the user had muted, or a default that changed meanwhile, is left
// as the user has it.
#include <optional>
#include <string>

#include "util/result.h"

namespace murmel::platform {

enum class UnmuteOutcome { Unmuted, DeviceGone };

class SystemMute {
 public:
  virtual ~SystemMute() = default;

  // False when there is no sound server to talk to.
  virtual bool available() const = 0;

  // Mutes the current default output device. The value is the name of the
  // device this call muted, or none when it was muted already (nothing of
  // ours to undo). May be called from any thread; waits are bounded.
  virtual util::Result<std::optional<std::string>> mute_default_output() = 0;

  // Unmutes the device of that name (a name mute_default_output() gave).
  // A device that no longer exists is no failure: there is nothing left to
  // undo, and the caller can forget the mute.
  virtual util::Result<UnmuteOutcome> unmute(const std::string& device) = 0;
};

}  // namespace murmel::platform
