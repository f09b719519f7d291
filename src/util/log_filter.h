#pragma once
// The two filters every log record passes through: the file level (one
// process-wide byte, changed at run time) and the console directives, read
// once from the MURMEL_LOG environment variable and immutable afterwards.
// Level numbers: 0 off, 1 error, 2 warn, 3 info, 4 debug, 5 trace.
#include <spdlog/common.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::log {

inline constexpr const char* kConsoleFilterVariable = "MURMEL_LOG";

// error 1 … trace 5 (critical counts as error); off 0.
constexpr std::uint8_t level_number(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return 5;
    case spdlog::level::debug: return 4;
    case spdlog::level::info: return 3;
    case spdlog::level::warn: return 2;
    case spdlog::level::err:
    case spdlog::level::critical: return 1;
    default: return 0;
  }
}

// The level of the log file: 4 (debug) until the set-up step stores the
// configured one. Relaxed loads and stores: nothing else depends on it.
std::atomic<std::uint8_t>& file_log_level();

inline bool file_log_filter(spdlog::level::level_enum level) {
  std::uint8_t limit = file_log_level().load(std::memory_order_relaxed);
  if (limit > 5) limit = 5;
  return level_number(level) <= limit;
}

struct Directive {
  std::optional<std::string> target;  // none: every target
  std::uint8_t level = 0;
};

class ConsoleFilter {
 public:
  // Built from the variable's value (none when unset). Never fails: a
  // rejected value gives info for every target and a warning text.
  static ConsoleFilter from_value(const std::optional<std::string>& value);
  // The single directive (no target, `level`).
  static ConsoleFilter everything_at(std::uint8_t level);

  // The last directive whose target is a prefix of `target` decides.
  bool passes(std::string_view target, spdlog::level::level_enum level) const {
    const std::uint8_t number = level_number(level);
    for (auto it = directives_.rbegin(); it != directives_.rend(); ++it) {
      if (!it->target || target.starts_with(*it->target)) return number <= it->level;
    }
    return false;
  }

  // Sorted by target length (no target first), stable.
  const std::vector<Directive>& directives() const { return directives_; }
  // The accepted message pattern; kept, never applied.
  const std::optional<std::string>& pattern() const { return pattern_; }
  // Set when the value was rejected: the line to log once logging runs.
  const std::optional<std::string>& warning() const { return warning_; }

 private:
  std::vector<Directive> directives_;
  std::optional<std::string> pattern_;
  std::optional<std::string> warning_;
};

}  // namespace murmel::log
