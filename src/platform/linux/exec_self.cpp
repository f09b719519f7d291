#include "platform/linux/exec_self.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace murmel::platform::linux_impl {

namespace {

// The executable's path as the process started. Read again later,
// /proc/self/exe follows the file: after an update has moved the
// installation aside it names the old program in its new place.
struct StartedExecutable {
  std::filesystem::path path;
  std::error_code error;
  StartedExecutable() { path = std::filesystem::read_symlink("/proc/self/exe", error); }
};
const StartedExecutable started_executable;

}  // namespace

util::Status exec_self(const std::vector<std::string>& args) {
  if (started_executable.error)
    return util::fail("Failed to find the executable: " + started_executable.error.message());
  std::vector<std::string> owned{started_executable.path.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(owned.front().c_str(), argv.data());
  return util::fail(std::string("Failed to restart: ") + std::strerror(errno));
}

}  // namespace murmel::platform::linux_impl
