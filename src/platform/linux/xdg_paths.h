#pragma once
// Paths on a Linux desktop: XDG base folders joined with the application
// identifier; resources beside the executable.
#include "platform/paths.h"

namespace murmel::platform::linux_impl {

class XdgPaths final : public Paths {
 public:
  // exe_dir defaults to the folder of /proc/self/exe.
  explicit XdgPaths(std::optional<std::filesystem::path> exe_dir = std::nullopt);

  util::Result<std::filesystem::path> app_data_dir() const override;
  util::Result<std::filesystem::path> app_log_dir() const override;
  util::Result<std::filesystem::path> resource_dir() const override;
  std::filesystem::path executable_dir() const override;

 private:
  std::filesystem::path exe_dir_;
};

}  // namespace murmel::platform::linux_impl
