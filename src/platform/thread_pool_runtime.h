#pragma once
// ThreadPoolRuntime: a pool that grows when every worker is busy, so a
// blocking task (a download, a transcription) never starves the others.
// Workers stay until the pool is dropped; dropping it waits for the running
// tasks and runs none of those still queued.
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "platform/task_runtime.h"

namespace murmel::platform {

class ThreadPoolRuntime final : public TaskRuntime {
 public:
  explicit ThreadPoolRuntime(unsigned min_threads = 2);
  ~ThreadPoolRuntime() override;
  ThreadPoolRuntime(const ThreadPoolRuntime&) = delete;
  ThreadPoolRuntime& operator=(const ThreadPoolRuntime&) = delete;

  void spawn(Task task) override;

  // Blocks until no task is queued or running (tests and orderly exit).
  void wait_idle();

 private:
  void worker_loop(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any work_ready_;
  std::condition_variable idle_;
  std::deque<Task> queue_;
  std::list<std::jthread> workers_;
  unsigned min_threads_;
  unsigned idle_workers_ = 0;
  unsigned running_ = 0;
  bool stopping_ = false;
};

}  // namespace murmel::platform
