#include "platform/paths.h"

#include <cstdio>
#include <system_error>

namespace murmel::platform {

const std::optional<std::filesystem::path>& PortableDataDir::initialise(const std::filesystem::path& exe_dir) {
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    initialised_ = true;
    std::error_code ec;
    if (std::filesystem::exists(exe_dir / "portable", ec)) {
      value_ = std::filesystem::absolute(exe_dir / "Data", ec);
      if (ec) value_ = exe_dir / "Data";
      std::fprintf(stderr, "[portable] data dir: %s\n", value_->string().c_str());
    }
  }
  return value_;
}

std::optional<std::filesystem::path> PortableDataDir::get() const {
  std::lock_guard lock(mutex_);
  return initialised_ ? value_ : std::nullopt;
}

PortableDataDir& portable_data_dir() {
  static PortableDataDir cell;
  return cell;
}

util::Result<std::filesystem::path> resolve_app_data_dir(const Paths& paths, const PortableDataDir& portable) {
  if (auto dir = portable.get()) return *dir;
  return paths.app_data_dir();
}

}  // namespace murmel::platform
