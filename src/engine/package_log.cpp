#include "engine/package_log.h"

#include <spdlog/sinks/sink.h>

namespace sondrel::detail {

bool log_enabled(spdlog::level::level_enum level) {
  // A reference, not the raw pointer: the application may replace the
  // default logger on another thread meanwhile, which frees the old one.
  auto logger = spdlog::default_logger();
  return logger && logger->should_log(level);
}

void log_line(spdlog::level::level_enum level, std::string_view target, std::string_view text) {
  // Hold a reference: the application may replace the default logger meanwhile.
  auto logger = spdlog::default_logger();
  if (!logger || !logger->should_log(level)) return;
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(text.data(), text.size()));
  for (const auto& sink : logger->sinks()) {
    if (!sink->should_log(level)) continue;
    try {
      sink->log(msg);
    } catch (...) {
      // A failing sink must not turn a log line into an engine failure.
    }
  }
}

}  // namespace sondrel::detail
