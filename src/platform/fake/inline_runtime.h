#pragma once
// InlineRuntime: runs each task on the calling thread, at once, or (held)
// keeps them until the test runs them with run_pending().
#include <deque>
#include <mutex>

#include "platform/task_runtime.h"

namespace murmel::platform::fake {

class InlineRuntime final : public TaskRuntime {
 public:
  explicit InlineRuntime(bool hold = false) : hold_(hold) {}

  void spawn(Task task) override {
    if (!hold_) {
      task();
      return;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }

  // Runs held tasks (also those they spawn) until none is left; returns how many ran.
  int run_pending() {
    int ran = 0;
    while (true) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return ran;
        task = std::move(pending_.front());
        pending_.pop_front();
      }
      task();
      ++ran;
    }
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  bool hold_;
  mutable std::mutex mutex_;
  std::deque<Task> pending_;
};

}  // namespace murmel::platform::fake
