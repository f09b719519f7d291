#pragma once
// CancelBindingQueue: the cancel binding's register and unregister calls, in
// the order they were asked for, on one worker thread. A register whose turn
// comes when no recording runs any more does nothing, so a quick stop or
// cancel never leaves the binding registered.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "pipeline/cancel_binding.h"
#include "platform/app_state.h"
#include "util/channel.h"

namespace murmel::pipeline {

class CancelBindingQueue {
 public:
  // `recording_runs` is asked when a register's turn comes.
  CancelBindingQueue(std::shared_ptr<CancelBinding> binding, std::function<bool()> recording_runs);
  // Runs what is queued, then joins the worker.
  ~CancelBindingQueue();
  CancelBindingQueue(const CancelBindingQueue&) = delete;
  CancelBindingQueue& operator=(const CancelBindingQueue&) = delete;

  void request_register();
  void request_unregister();

  // Waits (real time, bounded) until every request made so far has run.
  bool wait_until_done(std::chrono::milliseconds timeout);

 private:
  enum class Request { Register, Unregister };
  void run();

  std::shared_ptr<CancelBinding> binding_;
  std::function<bool()> recording_runs_;
  util::Channel<Request> requests_;
  std::mutex done_mutex_;
  std::condition_variable done_changed_;
  std::uint64_t asked_ = 0;
  std::uint64_t done_ = 0;
  std::jthread worker_;
};

// The queue registered in `app`, made on first use from the registered
// CancelBinding and AudioRecordingManager (required).
std::shared_ptr<CancelBindingQueue> cancel_binding_queue(platform::AppState& app);

// The removal of the cancel binding, queued and not awaited.
void unregister_cancel_shortcut(platform::AppState& app);

}  // namespace murmel::pipeline
