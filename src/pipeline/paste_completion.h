#pragma once
// PasteCompletion: one dictation's paste job reporting that it has finished,
// so the recording's copy to the clipboard never races the text paste.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace murmel::pipeline {

class PasteCompletion {
 public:
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  // True when the paste finished within `limit` (real time).
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finished_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

}  // namespace murmel::pipeline
