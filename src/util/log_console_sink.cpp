/*
 * Writes each record the console filter admits to the descriptor as one formatted line, retrying
 * interrupted and partial writes and dropping the rest of a line on any other error.
 */
#include "util/log_console_sink.h"

#include <unistd.h>

#include <cerrno>

#include "util/log_line.h"

namespace murmel::log {

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (!filter_.passes(std::string_view(msg.logger_name.data(), msg.logger_name.size()), msg.level)) return;
  spdlog::memory_buf_t line;
  format_line(msg, line);
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace murmel::log
