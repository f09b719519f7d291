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

// The logger for a target, created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Adds or removes a sink for every target, present and future.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// The level every target's logger passes on to the sinks.
void set_level(spdlog::level::level_enum level);

template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  get(target)->trace(f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  get(target)->debug(f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  get(target)->info(f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  get(target)->warn(f, std::forward<Args>(args)...);
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  get(target)->error(f, std::forward<Args>(args)...);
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
