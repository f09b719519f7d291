/*
 * Keeps one size-capped log file on a raw descriptor. Each record that passes the file level is
 * formatted first. Then sink_it_ re-checks the path's identity every 100 ms, rotates by unlinking
 * and reopening when the line would overflow, and appends with write(2). size_ tracks the file's
 * length between checks, and base_sink's mutex serialises every sink_it_ call, so these members
 * need no lock of their own.
 */
#include "util/log_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/log_filter.h"
#include "util/log_line.h"

namespace murmel::log {
namespace {

constexpr auto kCheckInterval = std::chrono::milliseconds(100);

int open_file(const std::filesystem::path& path, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (truncate) flags |= O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Zero when fstat fails, so a file of unknown size counts as empty and its next line is written
// without a rotation.
std::uint64_t size_of(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a full disk or a vanished file: the line is lost, logging goes on
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

util::Result<std::shared_ptr<LogFileSink>> LogFileSink::open(std::filesystem::path path, std::uint64_t max_bytes) {
  const int fd = open_file(path, false);
  if (fd < 0) return util::fail("cannot open " + path.string() + ": " + std::strerror(errno));
  const std::uint64_t size = size_of(fd);
  return std::shared_ptr<LogFileSink>(new LogFileSink(std::move(path), max_bytes, fd, size));
}

LogFileSink::LogFileSink(std::filesystem::path path, std::uint64_t max_bytes, int fd, std::uint64_t size)
    : path_(std::move(path)), max_bytes_(max_bytes), fd_(fd), size_(size), last_check_(std::chrono::steady_clock::now()) {}

LogFileSink::~LogFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFileSink::reopen(bool truncate) {
  const int fd = open_file(path_, truncate);
  if (fd < 0) return;  // keep the old descriptor; the next check tries again
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  size_ = size_of(fd_);
}

void LogFileSink::follow_path() {
  last_check_ = std::chrono::steady_clock::now();
  struct stat by_path{};
  struct stat by_fd{};
  // A missing path, an unreadable descriptor or a different device/inode pair means the file was
  // deleted or replaced; reopening without truncation recreates or joins whatever file is now at
  // the path.
  if (::stat(path_.c_str(), &by_path) != 0 || ::fstat(fd_, &by_fd) != 0 || by_path.st_dev != by_fd.st_dev ||
      by_path.st_ino != by_fd.st_ino) {
    reopen(false);
    return;
  }
  // Another process may append to the same file.
  size_ = static_cast<std::uint64_t>(by_fd.st_size);
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (!file_log_filter(msg.level)) return;
  spdlog::memory_buf_t line;
  format_line(msg, line);
  if (std::chrono::steady_clock::now() - last_check_ >= kCheckInterval) follow_path();
  // With a limit of 500 000, size 499 990 and a 20-byte line, 500 010 exceeds the limit. The size
  // is first re-read from disk, since another process may have rotated already; only if it still
  // overflows is the path unlinked and reopened empty. An empty file skips all of this, so an
  // oversized line goes in whole.
  if (size_ > 0 && size_ + line.size() > max_bytes_) {
    follow_path();
    if (size_ > 0 && size_ + line.size() > max_bytes_) {
      ::unlink(path_.c_str());
      reopen(true);
    }
  }
  if (fd_ < 0) return;
  write_all(fd_, line.data(), line.size());
  size_ += line.size();
}

void LogFileSink::flush_() {}

}  // namespace murmel::log
