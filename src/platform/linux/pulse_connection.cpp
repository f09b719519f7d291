/*
 * Implements a blocking connection. open builds a main loop and a context, connects without
 * autospawn, and pumps the loop on the calling thread until on_state marks it ready or failed.
 * run_until is the one pump used by both open and wait. It stops at deadline_, which is fixed once
 * in open and moved only by extend_deadline. So a single timeout covers connecting and every later
 * operation together, not each one separately.
 */
#include "platform/linux/pulse_connection.h"

#include <pulse/error.h>

namespace murmel::platform::linux_impl {

util::Result<std::unique_ptr<PulseConnection>> PulseConnection::open(const std::optional<std::string>& server,
                                                                     std::chrono::milliseconds timeout) {
  auto conn = std::unique_ptr<PulseConnection>(new PulseConnection(Clock::now() + timeout));
  conn->loop_.reset(pa_mainloop_new());
  if (!conn->loop_) return util::fail("Failed to create the sound server main loop");
  conn->context_.reset(pa_context_new(pa_mainloop_get_api(conn->loop_.get()), "murmel"));
  if (!conn->context_) return util::fail("Failed to create the sound server context");
  // on_state receives the raw object pointer; the destructor clears this callback before the
  // context is released.
  pa_context_set_state_callback(conn->context_.get(), &PulseConnection::on_state, conn.get());
  if (pa_context_connect(conn->context_.get(), server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0) {
    return util::fail("Failed to connect to the sound server: " + conn->last_error());
  }
  bool settled = conn->run_until([&] { return conn->ready_ || conn->failed_; });
  // failed_ is checked before the timeout result, so a failure seen as time runs out reports the
  // server's error rather than "timed out".
  if (conn->failed_) return util::fail("Failed to connect to the sound server: " + conn->last_error());
  if (!settled) return util::fail("Failed to connect to the sound server: timed out");
  return conn;
}

PulseConnection::~PulseConnection() {
  // The context goes before its loop.
  if (context_) pa_context_set_state_callback(context_.get(), nullptr, nullptr);
  context_.reset();
  loop_.reset();
}

void PulseConnection::on_state(pa_context* context, void* data) {
  auto* self = static_cast<PulseConnection*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: self->ready_ = true; break;
    case PA_CONTEXT_FAILED:
    // TERMINATED also counts as failure, so a closed connection ends every later run_until early.
    case PA_CONTEXT_TERMINATED: self->failed_ = true; break;
    default: break;
  }
}

std::string PulseConnection::last_error() const { return pa_strerror(last_errno()); }

int PulseConnection::last_errno() const { return context_ ? pa_context_errno(context_.get()) : PA_ERR_UNKNOWN; }

bool PulseConnection::run_until(const std::function<bool()>& done) {
  while (!done()) {
    // failed_ is checked only after done(), so a condition already met returns true even on a dead
    // connection.
    if (failed_) return false;
    auto now = Clock::now();
    if (now >= deadline_) return false;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now).count();
    // The remaining time in microseconds becomes the poll timeout, capped at 1,000,000,000 µs so
    // the int cast cannot overflow. For example, 1.5 s left gives a 1,500,000 µs poll.
    if (pa_mainloop_prepare(loop_.get(), static_cast<int>(std::min<long long>(left, 1'000'000'000))) < 0) return false;
    if (pa_mainloop_poll(loop_.get()) < 0) return false;
    if (pa_mainloop_dispatch(loop_.get()) < 0) return false;
  }
  return true;
}

util::Status PulseConnection::wait(pa_operation* raw, const bool& done, const std::string& what) {
  // Owned from here on, so the operation is cancelled if still running and released on every
  // return, time-out included.
  PulseOperationPtr op(raw);
  // A null operation means libpulse refused the request; the context's errno gives the reason.
  if (!op) return util::fail("Failed to " + what + ": " + last_error());
  bool finished = run_until([&] { return done || failed_; });
  if (failed_) return util::fail("Failed to " + what + ": " + last_error());
  if (!finished) return util::fail("Failed to " + what + ": timed out");
  return {};
}

}  // namespace murmel::platform::linux_impl
