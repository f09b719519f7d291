/*
 * Decides once per process whether the program runs portable and, if so, where its data lives, so
 * that the resolve functions prefer that folder over the per-user ones. determine() does the
 * file-system checks and PortableDataDir keeps its answer under a mutex. initialise() must run
 * first, because get() reads as none until then.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace murmel::platform {
namespace {

// Standard error may be closed; the program starts all the same.
void say(const std::string& line) {
  // A failed write is ignored, so a closed standard error costs only the message.
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::optional<std::filesystem::path> determine(const std::filesystem::path& exe_dir) {
  if (exe_dir.empty()) return std::nullopt;
  struct stat st{};
  // lstat does not follow links, so a dangling "portable" link still selects portable mode.
  if (::lstat((exe_dir / "portable").c_str(), &st) != 0) return std::nullopt;

  std::error_code ec;
  std::filesystem::path data = std::filesystem::absolute(exe_dir / "Data", ec);
  // When the absolute form cannot be had, the path beside the executable is used as it stands.
  if (ec) data = exe_dir / "Data";
  if (::lstat(data.c_str(), &st) != 0) {
    if (!std::filesystem::create_directories(data, ec) || ec) return std::nullopt;
  } else if (!std::filesystem::is_directory(data, ec)) {
    say("[portable] not using " + data.string() + ": it is not a folder; the per-user folders are used\n");
    return std::nullopt;
  }
  say("[portable] data dir: " + data.string() + "\n");
  return data;
}

}  // namespace

const std::optional<std::filesystem::path>& PortableDataDir::initialise(const std::filesystem::path& exe_dir) {
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    initialised_ = true;
    value_ = determine(exe_dir);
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

util::Result<std::filesystem::path> resolve_log_dir(const Paths& paths, const PortableDataDir& portable) {
  if (auto dir = portable.get()) return *dir / "logs";
  return paths.app_log_dir();
}

std::optional<std::filesystem::path> portable_webview_dir(const PortableDataDir& portable) {
  if (auto dir = portable.get()) return *dir / "webview";
  return std::nullopt;
}

}  // namespace murmel::platform
