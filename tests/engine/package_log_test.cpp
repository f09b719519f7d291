// The package's log lines go through spdlog's default logger, which the
// application may replace on another thread at any moment (its logging
// set-up does so once, on first use).
#include "engine/package_log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class CountingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg&) override { ++count_; }
  void flush_() override {}

 private:
  int count_ = 0;
};

TEST(PackageLog, EveryLineArrivesWhileTheDefaultLoggerIsReplaced) {
  constexpr int kLines = 20000;
  const auto previous = spdlog::default_logger();
  auto sink = std::make_shared<CountingSink>();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("first", sink));
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    while (!done.load()) spdlog::set_default_logger(std::make_shared<spdlog::logger>("replacement", sink));
  });
  for (int i = 0; i < kLines; ++i) sondrel::detail::log(spdlog::level::info, "sondrel::test", "line {}", i);
  done = true;
  replacer.join();
  spdlog::set_default_logger(previous);
  EXPECT_EQ(sink->count(), kLines);
}

}  // namespace
