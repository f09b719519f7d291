#pragma once
// A clock on which every wait ends at once at its deadline: time jumps
// forward by exactly the waited amount, so a sequence of waits leaves an
// exact timeline without taking real time. For single-threaded sequences.
#include <mutex>

#include "util/clock.h"

namespace paste_test {

class SteppingClock final : public murmel::util::Clock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    return start_ + offset_;
  }
  std::chrono::system_clock::time_point wall_now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
  }
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, time_point deadline,
                  std::stop_token stop, const std::function<bool()>& pred) override {
    if (pred() || stop.stop_requested()) return pred();
    std::lock_guard lock(mutex_);
    if (deadline > start_ + offset_) offset_ = deadline - start_;
    return pred();
  }
  // Milliseconds since the clock was made.
  long long elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_).count();
  }

 private:
  mutable std::mutex mutex_;
  time_point start_ = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  duration offset_{0};
};

}  // namespace paste_test
