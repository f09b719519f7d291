#include "platform/linux/exec_self.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace murmel::platform::linux_impl {

util::Status exec_self(const std::vector<std::string>& args) {
  std::error_code ec;
  // Resolved before exec: /proc/self/exe names the new image afterwards.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return util::fail("Failed to find the executable: " + ec.message());
  std::vector<std::string> owned{executable.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(owned.front().c_str(), argv.data());
  return util::fail(std::string("Failed to restart: ") + std::strerror(errno));
}

}  // namespace murmel::platform::linux_impl
