#pragma once
// Logging with module-path targets ("murmel_lib::managers::model", ...).
// Every target's logger writes into one shared distributing sink, so the
// console/file sinks of the application and the capture of tests see all of it.
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::log {

class ConsoleFilter;

// The logger for a target, created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Adds or removes a sink for every target, present and future.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// The level every target's logger passes on to the sinks (before the
// application's filters are installed).
void set_level(spdlog::level::level_enum level);

// Whether a record of `target` at `level` reaches any sink: one lock-free
// check before any logger look-up or formatting. Once the application's
// filters are installed, a record passes when the file level or the console
// filter admits it; a live Capture admits everything.
bool enabled(std::string_view target, spdlog::level::level_enum level);

// Installs the console filter (kept for the life of the process) and lets
// every record through to the sinks, which filter on their own.
void install_filters(std::shared_ptr<const ConsoleFilter> console);

template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(target, spdlog::level::trace)) get(target)->trace(f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(target, spdlog::level::debug)) get(target)->debug(f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(target, spdlog::level::info)) get(target)->info(f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(target, spdlog::level::warn)) get(target)->warn(f, std::forward<Args>(args)...);
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(target, spdlog::level::err)) get(target)->error(f, std::forward<Args>(args)...);
}

struct Record {
  std::string target;
  spdlog::level::level_enum level;
  std::string message;
};

// Test helper: records every line logged while it lives (all levels).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // True when a line at `level` contains `text`.
  bool contains(spdlog::level::level_enum level, std::string_view text) const;
  // True when any line contains `text`.
  bool contains(std::string_view text) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace murmel::log
