#pragma once
// The console target: standard output, records admitted by the console
// filter only. A closed or full standard output is ignored.
#include <spdlog/sinks/base_sink.h>

#include <mutex>

#include "util/log_filter.h"

namespace murmel::log {

class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // `filter` must outlive the sink.
  ConsoleSink(const ConsoleFilter& filter, int fd = 1) : filter_(filter), fd_(fd) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  const ConsoleFilter& filter_;
  const int fd_;
};

}  // namespace murmel::log
