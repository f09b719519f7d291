#include "platform/linux/xdg_paths.h"

#include <cstdlib>
#include <system_error>

namespace murmel::platform::linux_impl {
namespace {

util::Result<std::filesystem::path> xdg_data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return util::fail("unknown path: HOME is not set");
  return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path self_exe_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace

XdgPaths::XdgPaths(std::optional<std::filesystem::path> exe_dir) : exe_dir_(exe_dir ? *exe_dir : self_exe_dir()) {}

util::Result<std::filesystem::path> XdgPaths::app_data_dir() const {
  auto base = xdg_data_home();
  if (!base) return base;
  return *base / kAppIdentifier;
}

util::Result<std::filesystem::path> XdgPaths::app_log_dir() const {
  auto data = app_data_dir();
  if (!data) return data;
  return *data / "logs";
}

util::Result<std::filesystem::path> XdgPaths::resource_dir() const { return exe_dir_ / "resources"; }

std::filesystem::path XdgPaths::executable_dir() const { return exe_dir_; }

}  // namespace murmel::platform::linux_impl
