#pragma once
// A main loop that runs nothing by itself: posted jobs wait in a queue until
// the test calls run_pending() on the thread it treats as the main thread.
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/main_loop.h"

namespace murmel::platform {

class ManualMainLoop final : public MainLoop {
 public:
  // The constructing thread is the main thread until `set_main_thread`.
  ManualMainLoop();

  util::Status post(Job job) override;
  // On the main thread: inline. Elsewhere: posted, then waits until a
  // run_pending() on the main thread has run it (or the loop ended).
  util::Status invoke_sync(Job job) override;
  bool is_main() const override;
  // Runs queued jobs (and jobs they post) until the queue is empty or exit.
  int run() override;
  void exit(int code) override;
  void restart() override;
  bool restart_requested() const override;

  // Control interface.
  // Runs the jobs queued now and the ones they post; returns how many ran.
  std::size_t run_pending();
  std::size_t pending() const;
  void set_main_thread(std::thread::id id);
  // Makes the next posts fail, as a loop that has ended does.
  void fail_posts(bool fail);
  bool exited() const;
  int exit_code() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Job> queue_;
  std::atomic<std::thread::id> main_thread_;
  bool fail_posts_ = false;
  bool exited_ = false;
  int exit_code_ = 0;
  bool restart_ = false;
};

}  // namespace murmel::platform
