#pragma once
// The log file, filtered by the file level: one file, at most `max_bytes`. Before a record that would
// take a non-empty file past the limit, the file is deleted and started
// anew; a record longer than the limit is written whole into a new file. An
// existing file is appended to. Each line is one write(2) on an O_APPEND
// descriptor, so lines of threads and of a second process never tear.
//
// Another process (a second launch) may delete or replace the file; the
// sink then reopens the path. It compares the path's identity with its
// descriptor's at most every 100 ms, and before every rotation.
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "util/result.h"

namespace murmel::log {

inline constexpr std::uint64_t kMaxLogFileBytes = 500'000;

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Opens (creates) the file; fails with the system's reason.
  static util::Result<std::shared_ptr<LogFileSink>> open(std::filesystem::path path,
                                                         std::uint64_t max_bytes = kMaxLogFileBytes);
  ~LogFileSink() override;
  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

  const std::filesystem::path& path() const { return path_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  LogFileSink(std::filesystem::path path, std::uint64_t max_bytes, int fd, std::uint64_t size);
  // Reopens the path when the descriptor no longer is that file.
  void follow_path();
  void reopen(bool truncate);

  const std::filesystem::path path_;
  const std::uint64_t max_bytes_;
  int fd_;
  std::uint64_t size_;
  std::chrono::steady_clock::time_point last_check_;
};

}  // namespace murmel::log
