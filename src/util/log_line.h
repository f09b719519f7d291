#pragma once
// The one line format of every log target:
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n", in UTC.
#include <spdlog/details/log_msg.h>
#include <spdlog/fmt/fmt.h>

namespace murmel::log {

void format_line(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& out);

}  // namespace murmel::log
