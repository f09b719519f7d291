/*
 * Implements the Clock helpers and its two clocks. SystemClock forwards to std::chrono and a
 * stop-aware condition variable. ManualClock keeps an offset that only advance moves, and its
 * waiters poll in 1 ms real steps so they notice each move.
 */
#include "util/clock.h"

#include <thread>

namespace murmel::util {

// Nothing can notify the local cv and the predicate never holds, so only the deadline or a stop
// request ends the wait. The result is recomputed from now().
bool Clock::sleep_until(time_point deadline, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  wait_until(lock, cv, deadline, stop, [] { return false; });
  return !stop.stop_requested() && now() >= deadline;
}

std::int64_t Clock::unix_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(wall_now().time_since_epoch()).count();
}

std::int64_t Clock::unix_millis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall_now().time_since_epoch()).count();
}

namespace {

class SystemClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, time_point deadline,
                  std::stop_token stop, const std::function<bool()>& pred) override {
    return cv.wait_until(lock, stop, deadline, pred);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point wall_start) : wall_(wall_start) {}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  // The steady epoch plus offset_, so time starts at zero and moves only through advance.
  return time_point(offset_);
}

std::chrono::system_clock::time_point ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                             time_point deadline, std::stop_token stop, const std::function<bool()>& pred) {
  {
    std::lock_guard g(mutex_);
    // The thread counts as a waiter for the whole loop, which wait_for_waiters polls.
    ++waiters_;
  }
  bool result = false;
  while (true) {
    if (pred()) {
      result = true;
      break;
    }
    // The deadline is compared with the manual time, so it is met only once advance has moved
    // offset_ to it.
    if (stop.stop_requested() || now() >= deadline) break;
    // A short real wait: notify() wakes us at once, advance() within ~1 ms.
    cv.wait_for(lock, stop, std::chrono::milliseconds(1), pred);
  }
  {
    std::lock_guard g(mutex_);
    --waiters_;
  }
  return result;
}

void ManualClock::advance(duration d) {
  std::lock_guard lock(mutex_);
  offset_ += d;
}

void ManualClock::set_wall(std::chrono::system_clock::time_point wall) {
  std::lock_guard lock(mutex_);
  // Storing wall minus the current offset makes wall_now return exactly wall now, and later
  // advance calls still move it.
  wall_ = wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

int ManualClock::waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_;
}

bool ManualClock::wait_for_waiters(int n, std::chrono::milliseconds real_timeout) const {
  auto until = std::chrono::steady_clock::now() + real_timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (waiters() >= n) return true;
    // The count is polled every 200 µs, with one last check after the time-out.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return waiters() >= n;
}

}  // namespace murmel::util
