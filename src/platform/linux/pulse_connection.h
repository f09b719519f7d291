#pragma once
// PulseConnection: one short connection to a PulseAudio (or PipeWire) server
// with its own main loop, run on the calling thread. Every wait ends at the
// deadline given when it was opened; the server is never started
// (no autospawn). Not for sharing between threads.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/result.h"

namespace murmel::platform::linux_impl {

class PulseConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // server: a server address; none for libpulse's own choice (PULSE_SERVER,
  // then the user's runtime folder).
  static util::Result<std::unique_ptr<PulseConnection>> open(const std::optional<std::string>& server,
                                                             std::chrono::milliseconds timeout);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* context() const { return context_.get(); }
  pa_mainloop* loop() const { return loop_.get(); }

  // Moves the deadline of every later wait.
  void extend_deadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Runs the loop until `done` or the deadline; false on time-out, a loop
  // failure or a lost connection.
  bool run_until(const std::function<bool()>& done);
  // Waits for an operation whose callback sets `done`; takes the operation
  // over. The error names `what` ("read the sources", ...).
  util::Status wait(pa_operation* op, const bool& done, const std::string& what);

  std::string last_error() const;
  int last_errno() const;
  bool failed() const { return failed_; }

 private:
  explicit PulseConnection(Clock::time_point deadline) : deadline_(deadline) {}
  static void on_state(pa_context* context, void* data);

  struct LoopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
  };
  struct ContextRelease {
    void operator()(pa_context* context) const {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
  };

  Clock::time_point deadline_;
  std::unique_ptr<pa_mainloop, LoopFree> loop_;
  std::unique_ptr<pa_context, ContextRelease> context_;
  bool ready_ = false;
  bool failed_ = false;
};

// Releases an operation, cancelling it when it still runs.
struct PulseOperationRelease {
  void operator()(pa_operation* op) const {
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
};
using PulseOperationPtr = std::unique_ptr<pa_operation, PulseOperationRelease>;

}  // namespace murmel::platform::linux_impl
