#pragma once
// Logging of the package. It knows nothing of the application, so it writes
// through spdlog's default logger (whose sinks the application owns) and puts
// its own module-path target on every line.
#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

namespace sondrel::detail {

inline constexpr std::string_view kSessionTarget = "sondrel::onnx::session";
inline constexpr std::string_view kParakeetTarget = "sondrel::onnx::parakeet";
inline constexpr std::string_view kTokensTarget = "sondrel::decode::tokens";

bool log_enabled(spdlog::level::level_enum level);
void log_line(spdlog::level::level_enum level, std::string_view target, std::string_view text);

template <class... Args>
void log(spdlog::level::level_enum level, std::string_view target, fmt::format_string<Args...> format,
         Args&&... args) {
  if (!log_enabled(level)) return;
  log_line(level, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace sondrel::detail
