/*
 * Runs tasks on a growing set of threads. spawn() queues a task and starts a worker whenever
 * queued tasks outnumber idle workers, and each worker takes tasks in order until stopped.
 * running_ and idle_ let wait_idle() see when all work is done.
 */
#include "platform/thread_pool_runtime.h"

#include <exception>

#include "util/log.h"

namespace murmel::platform {

ThreadPoolRuntime::ThreadPoolRuntime(unsigned min_threads) : min_threads_(min_threads == 0 ? 1 : min_threads) {}

ThreadPoolRuntime::~ThreadPoolRuntime() {
  std::list<std::jthread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    // Workers move to a local list so they are joined at the end of this body, outside the lock,
    // while mutex_ and the condition variables still exist.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.request_stop();
  work_ready_.notify_all();
  // jthread joins on destruction.
}

void ThreadPoolRuntime::spawn(Task task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  queue_.push_back(std::move(task));
  // Example: 0 idle workers with 1 queued task start a new worker; 1 idle with 1 queued start
  // none.
  if (idle_workers_ < queue_.size()) {
    workers_.emplace_back([this](std::stop_token st) { worker_loop(st); });
  }
  work_ready_.notify_one();
}

void ThreadPoolRuntime::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void ThreadPoolRuntime::worker_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    ++idle_workers_;
    // Returns false when a stop is requested before work arrives.
    bool got = work_ready_.wait(lock, stop, [&] { return !queue_.empty(); });
    --idle_workers_;
    if (!got) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    // An exception is logged, and the worker keeps serving.
    try {
      task();
    } catch (const std::exception& e) {
      log::error("murmel_lib::runtime", "A task failed: {}", e.what());
    } catch (...) {
      log::error("murmel_lib::runtime", "A task failed with an unknown exception");
    }
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace murmel::platform
