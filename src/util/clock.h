#pragma once
// Clock: the source of every time that behaviour depends on (debounce, idle
// unload, press filters, time-outs). Production code uses system_clock();
// tests use ManualClock and move time forward themselves.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace murmel::util {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time.
  virtual time_point now() const = 0;
  // Wall-clock time (Unix epoch), for timestamps and titles.
  virtual std::chrono::system_clock::time_point wall_now() const = 0;

  // With `lock` held on the mutex paired with `cv`: waits until pred() holds,
  // the deadline passes on this clock, or stop is requested. Returns pred().
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                          time_point deadline, std::stop_token stop,
                          const std::function<bool()>& pred) = 0;

  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                duration timeout, std::stop_token stop, const std::function<bool()>& pred) {
    return wait_until(lock, cv, now() + timeout, std::move(stop), pred);
  }

  // Sleeps until the deadline or a stop request. True when the deadline passed.
  bool sleep_until(time_point deadline, std::stop_token stop = {});
  bool sleep_for(duration d, std::stop_token stop = {}) { return sleep_until(now() + d, std::move(stop)); }

  std::int64_t unix_seconds() const;
  std::int64_t unix_millis() const;
};

// The process-wide real clock (steady_clock and system_clock).
std::shared_ptr<Clock> system_clock();

// A clock that moves only when the test says so. Waiting threads re-check
// their deadline within about a millisecond of real time after advance().
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point wall_start =
                           std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));

  time_point now() const override;
  std::chrono::system_clock::time_point wall_now() const override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, time_point deadline,
                  std::stop_token stop, const std::function<bool()>& pred) override;

  void advance(duration d);
  void set_wall(std::chrono::system_clock::time_point wall);

  // Number of threads currently inside wait_until/sleep_until on this clock.
  int waiters() const;
  // Blocks (in real time, at most `real_timeout`) until at least n threads
  // wait. The bound only ends a broken test: a thread that starts late on a
  // loaded machine (sanitizers, parallel tests) must still be waited for.
  bool wait_for_waiters(int n, std::chrono::milliseconds real_timeout = std::chrono::seconds(60)) const;

 private:
  mutable std::mutex mutex_;
  duration offset_{0};
  std::chrono::system_clock::time_point wall_;
  int waiters_ = 0;
};

}  // namespace murmel::util
