/*
 * Runs the cancel binding's register and unregister calls on one worker thread, in the order they
 * were requested. Each request raises asked_ under done_mutex_ before it is sent, and the worker
 * raises done_ after running it and notifies done_changed_, so wait_until_done succeeds once the
 * two counters are equal. Whether a recording runs is checked when a register reaches the front of
 * the queue, not when it is requested.
 */
#include "pipeline/cancel_binding_queue.h"

#include "audio/manager/audio_recording_manager.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {
constexpr std::string_view kLogTarget = "murmel_lib::actions";
}

CancelBindingQueue::CancelBindingQueue(std::shared_ptr<CancelBinding> binding, std::function<bool()> recording_runs)
    : binding_(std::move(binding)), recording_runs_(std::move(recording_runs)) {
  // Started in the body, after binding_, recording_runs_ and requests_ are initialised, because
  // run() reads them at once.
  worker_ = std::jthread([this] { run(); });
}

CancelBindingQueue::~CancelBindingQueue() {
  // Closing lets recv() come back empty once the queued requests are drained, so run() leaves its
  // loop and the join can return.
  requests_.close();
  if (worker_.joinable()) worker_.join();
}

void CancelBindingQueue::request_register() {
  {
    std::lock_guard lock(done_mutex_);
    // Raised before the send, so a waiter never sees done_ equal asked_ while this request is
    // still on its way; with asked_ 2 and done_ 1, wait_until_done keeps waiting.
    ++asked_;
  }
  requests_.send(Request::Register);
}

void CancelBindingQueue::request_unregister() {
  {
    std::lock_guard lock(done_mutex_);
    ++asked_;
  }
  requests_.send(Request::Unregister);
}

bool CancelBindingQueue::wait_until_done(std::chrono::milliseconds timeout) {
  std::unique_lock lock(done_mutex_);
  // With no request ever made (both counters 0) this returns true at once; it returns false when
  // the timeout passes with requests still pending.
  return done_changed_.wait_for(lock, timeout, [&] { return done_ == asked_; });
}

void CancelBindingQueue::run() {
  while (auto request = requests_.recv()) {
    if (*request == Request::Unregister) {
      binding_->unregister_cancel_shortcut();
    } else if (recording_runs_()) {
      binding_->register_cancel_shortcut();
    } else {
      log::debug(kLogTarget, "Recording already ended; cancel shortcut not registered");
    }
    {
      // Skipped registers are counted too, so waiters are released for them as well.
      std::lock_guard lock(done_mutex_);
      ++done_;
    }
    done_changed_.notify_all();
  }
}

std::shared_ptr<CancelBindingQueue> cancel_binding_queue(platform::AppState& app) {
  if (auto queue = app.try_get<CancelBindingQueue>()) return queue;
  auto binding = app.require<CancelBinding>();
  // Held weakly, so the queue's check does not keep the recorder alive; once the recorder is gone
  // every register is skipped.
  std::weak_ptr<audio::AudioRecordingManager> recorder = app.require<audio::AudioRecordingManager>();
  app.manage(std::make_shared<CancelBindingQueue>(std::move(binding), [recorder] {
    auto manager = recorder.lock();
    return manager && manager->is_recording();
  }));
  return app.require<CancelBindingQueue>();
}

void unregister_cancel_shortcut(platform::AppState& app) { cancel_binding_queue(app)->request_unregister(); }

}  // namespace murmel::pipeline
