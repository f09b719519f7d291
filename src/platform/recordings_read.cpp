/*
 * Serves a page's request for a recording by name. The name is vetted as a plain file name, then
 * the file is opened inside the canonical folder without following a final link, and is read
 * whole.
 */
#include "platform/recordings_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/scope_guard.h"

namespace murmel::platform {

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes are compared as unsigned, so UTF-8 letters (0x80 and above) pass.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == '%' || c == ':' || c < 0x20 || c == 0x7f) return false;
  return true;
}

util::Result<std::string> read_recording(const std::filesystem::path& recordings_folder, std::string_view file_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolves links in the folder path itself, and fails when the folder does not exist.
  auto folder = fs::canonical(recordings_folder, ec);
  if (ec) return util::fail("The recordings folder cannot be read: " + ec.message());
  std::string name(file_name);
  if (!is_plain_file_name(name)) return util::fail("Only recordings can be read");

  int fd = ::open((folder / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return util::fail("Failed to read " + name + ": " + std::strerror(errno));
  auto close_fd = util::ScopeGuard([fd] { ::close(fd); });
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return util::fail("Only recordings can be read");
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // Example: a 100000-byte file arrives as 65536 bytes, then 34464, then a read of 0 that ends the
  // loop.
  for (;;) {
    auto n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::fail("Failed to read " + name + ": " + std::strerror(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace murmel::platform
