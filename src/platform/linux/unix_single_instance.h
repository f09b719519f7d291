#pragma once
// SingleInstance over a Unix socket in a private folder
// ($XDG_RUNTIME_DIR/<app id>/, or /tmp/<app id>-<uid>/ without the
// variable): a folder of mode 0700 that we own and that is not a link. The
// first launch holds an flock on "instance.lock" and listens on
// "instance.sock"; a socket left by a crashed instance is replaced. A later
// launch sends one message, a 4-byte big-endian length and the JSON
// {"args": [...], "cwd": "..."} of at most 64 KiB, and waits for one byte of
// acknowledgement. Connections from another user (SO_PEERCRED), oversized or
// malformed messages are dropped with a warning. Every descriptor is
// close-on-exec.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/single_instance.h"

namespace murmel::platform::linux_impl {

inline constexpr std::size_t kMaxLaunchMessageBytes = 64 * 1024;
inline constexpr const char* kSingleInstanceLogTarget = "murmel_lib::single_instance";

class UnixSingleInstance final : public SingleInstance {
 public:
  // `folder` replaces the folder chosen from the environment (tests).
  explicit UnixSingleInstance(std::string app_id, std::optional<std::filesystem::path> folder = std::nullopt);

  util::Result<InstanceClaim> claim(const LaunchRequest& self, Handler on_second_launch) override;

  // The folder the socket lives in, as chosen from the environment.
  static std::filesystem::path default_folder(const std::string& app_id);

 private:
  std::string app_id_;
  std::optional<std::filesystem::path> folder_;
};

}  // namespace murmel::platform::linux_impl
