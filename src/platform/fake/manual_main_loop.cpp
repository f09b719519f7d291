/*
 * Jobs queued by post run only inside run_pending or run, which stop when the queue is empty or
 * once exit has been called. invoke_sync called off the main thread blocks on a shared waiter
 * until a main-thread run_pending runs the job. restart marks the request and then exits with code
 * 0.
 */
#include "platform/fake/manual_main_loop.h"

#include <condition_variable>
#include <memory>

namespace murmel::platform {

ManualMainLoop::ManualMainLoop() : main_thread_(std::this_thread::get_id()) {}

util::Status ManualMainLoop::post(Job job) {
  std::lock_guard lock(mutex_);
  // Once the loop has exited, posts fail and jobs already queued stay unrun.
  if (fail_posts_ || exited_) return util::fail("main loop has ended");
  queue_.push_back(std::move(job));
  return util::ok();
}

util::Status ManualMainLoop::invoke_sync(Job job) {
  if (is_main()) {
    job();
    return util::ok();
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // The waiter is shared by the job and the caller, so a job that runs after the caller has given
  // up still finds it valid.
  auto waiter = std::make_shared<Waiter>();
  auto status = post([job = std::move(job), waiter] {
    job();
    std::lock_guard lock(waiter->mutex);
    waiter->done = true;
    waiter->cv.notify_all();
  });
  if (!status) return status;
  std::unique_lock lock(waiter->mutex);
  // Wakes every 20 ms to check for exit, so a loop that ends with the job still queued makes the
  // call fail instead of blocking forever.
  while (!waiter->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return waiter->done; })) {
    if (exited()) return util::fail("main loop has ended");
  }
  return util::ok();
}

bool ManualMainLoop::is_main() const { return main_thread_.load() == std::this_thread::get_id(); }

int ManualMainLoop::run() {
  run_pending();
  return exit_code();
}

void ManualMainLoop::exit(int code) {
  std::lock_guard lock(mutex_);
  // Only the first exit counts: exit(3) followed by exit(5) leaves code 3.
  if (exited_) return;
  exited_ = true;
  exit_code_ = code;
}

std::size_t ManualMainLoop::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      // The check comes before every job, so a job that calls exit stops the rest of the queue.
      if (queue_.empty() || exited_) return ran;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    ++ran;
  }
}

std::size_t ManualMainLoop::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void ManualMainLoop::set_main_thread(std::thread::id id) { main_thread_.store(id); }

void ManualMainLoop::fail_posts(bool fail) {
  std::lock_guard lock(mutex_);
  fail_posts_ = fail;
}

bool ManualMainLoop::exited() const {
  std::lock_guard lock(mutex_);
  return exited_;
}

int ManualMainLoop::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void ManualMainLoop::restart() {
  {
    std::lock_guard lock(mutex_);
    restart_ = true;
  }
  // A restart after an earlier exit still sets restart_ but keeps the earlier exit code.
  exit(0);
}

bool ManualMainLoop::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_;
}

}  // namespace murmel::platform
