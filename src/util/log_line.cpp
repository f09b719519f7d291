/*
 * Formats one record as the shared log line, splitting its time into UTC calendar fields with
 * gmtime_r and copying the payload verbatim.
 */
#include "util/log_line.h"

#include <ctime>
#include <iterator>

namespace murmel::log {
namespace {

std::string_view level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    // critical, and any other level, is written as ERROR, matching level_number's treatment of
    // critical.
    default: return "ERROR";
  }
}

}  // namespace

void format_line(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& out) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(msg.time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] ", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                 std::string_view(msg.logger_name.data(), msg.logger_name.size()), level_text(msg.level));
  out.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
  out.push_back('\n');
}

}  // namespace murmel::log
