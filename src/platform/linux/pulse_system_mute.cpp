#include "platform/linux/pulse_system_mute.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <functional>
#include <memory>
#include <utility>

namespace murmel::platform::linux_impl {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextRelease {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationRelease {
  void operator()(pa_operation* op) const {
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
};
using OperationPtr = std::unique_ptr<pa_operation, OperationRelease>;

struct SinkState {
  std::string name;
  bool muted = false;
};

// One connection to the server with its own main loop; lives for one call.
class Connection {
 public:
  static util::Result<std::unique_ptr<Connection>> open(const std::optional<std::string>& server,
                                                        std::chrono::milliseconds timeout) {
    auto conn = std::unique_ptr<Connection>(new Connection(SteadyClock::now() + timeout));
    conn->loop_.reset(pa_mainloop_new());
    if (!conn->loop_) return util::fail("Failed to create the sound server main loop");
    conn->context_.reset(pa_context_new(pa_mainloop_get_api(conn->loop_.get()), "murmel"));
    if (!conn->context_) return util::fail("Failed to create the sound server context");
    pa_context_set_state_callback(conn->context_.get(), &Connection::on_state, conn.get());
    if (pa_context_connect(conn->context_.get(), server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
      return util::fail("Failed to connect to the sound server: " + conn->last_error());
    }
    bool settled = conn->run_until([&] { return conn->state_ready_ || conn->state_failed_; });
    if (conn->state_failed_) return util::fail("Failed to connect to the sound server: " + conn->last_error());
    if (!settled) return util::fail("Failed to connect to the sound server: timed out");
    return conn;
  }

  ~Connection() {
    // The context goes before its loop.
    if (context_) pa_context_set_state_callback(context_.get(), nullptr, nullptr);
    context_.reset();
    loop_.reset();
  }

  util::Result<std::string> default_sink_name() {
    struct Reply {
      bool done = false;
      std::optional<std::string> name;
    } reply;
    auto callback = [](pa_context*, const pa_server_info* info, void* data) {
      auto* r = static_cast<Reply*>(data);
      if (info && info->default_sink_name && *info->default_sink_name) r->name = info->default_sink_name;
      r->done = true;
    };
    OperationPtr op(pa_context_get_server_info(context_.get(), callback, &reply));
    if (auto status = wait(op.get(), reply.done, "read the server information"); !status) return util::fail(status.error());
    if (!reply.name) return util::fail("No default output device");
    return *reply.name;
  }

  util::Result<SinkState> sink(const std::string& name) {
    struct Reply {
      bool done = false;
      std::optional<SinkState> sink;
    } reply;
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
      auto* r = static_cast<Reply*>(data);
      if (eol != 0) {
        r->done = true;
        return;
      }
      if (info && !r->sink) r->sink = SinkState{info->name ? info->name : "", info->mute != 0};
    };
    OperationPtr op(pa_context_get_sink_info_by_name(context_.get(), name.c_str(), callback, &reply));
    if (auto status = wait(op.get(), reply.done, "read the output device"); !status) return util::fail(status.error());
    if (!reply.sink) return util::fail("Output device not found: " + name);
    return *reply.sink;
  }

  util::Status set_mute(const std::string& name, bool mute) {
    struct Reply {
      bool done = false;
      bool success = false;
    } reply;
    auto callback = [](pa_context*, int success, void* data) {
      auto* r = static_cast<Reply*>(data);
      r->success = success != 0;
      r->done = true;
    };
    OperationPtr op(pa_context_set_sink_mute_by_name(context_.get(), name.c_str(), mute ? 1 : 0, callback, &reply));
    if (auto status = wait(op.get(), reply.done, mute ? "mute the output device" : "unmute the output device");
        !status) {
      return status;
    }
    if (!reply.success) {
      return util::fail(std::string(mute ? "Failed to mute " : "Failed to unmute ") + name + ": " + last_error());
    }
    return {};
  }

 private:
  explicit Connection(SteadyClock::time_point deadline) : deadline_(deadline) {}

  static void on_state(pa_context* context, void* data) {
    auto* self = static_cast<Connection*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->state_ready_ = true;
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->state_failed_ = true;
        break;
      default:
        break;
    }
  }

  std::string last_error() const { return pa_strerror(pa_context_errno(context_.get())); }

  // Runs the loop until `done` or the deadline; false on time-out or a loop failure.
  bool run_until(const std::function<bool()>& done) {
    while (!done()) {
      auto now = SteadyClock::now();
      if (now >= deadline_) return false;
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now).count();
      if (pa_mainloop_prepare(loop_.get(), static_cast<int>(left)) < 0) return false;
      if (pa_mainloop_poll(loop_.get()) < 0) return false;
      if (pa_mainloop_dispatch(loop_.get()) < 0) return false;
    }
    return true;
  }

  util::Status wait(pa_operation* op, const bool& done, const char* what) {
    if (!op) return util::fail(std::string("Failed to ") + what + ": " + last_error());
    bool finished = run_until([&] { return done || state_failed_; });
    if (state_failed_) return util::fail(std::string("Failed to ") + what + ": " + last_error());
    if (!finished) return util::fail(std::string("Failed to ") + what + ": timed out");
    return {};
  }

  SteadyClock::time_point deadline_;
  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextRelease> context_;
  bool state_ready_ = false;
  bool state_failed_ = false;
};

}  // namespace

PulseSystemMute::PulseSystemMute(std::optional<std::string> server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

bool PulseSystemMute::available() const {
  std::lock_guard lock(mutex_);
  return Connection::open(server_, timeout_).ok();
}

util::Result<std::optional<std::string>> PulseSystemMute::mute_default_output() {
  std::lock_guard lock(mutex_);
  auto conn = Connection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  auto name = (*conn)->default_sink_name();
  if (!name) return util::fail(name.error());
  auto sink = (*conn)->sink(*name);
  if (!sink) return util::fail(sink.error());
  if (sink->muted) return std::optional<std::string>();  // the user's mute, not ours
  if (auto status = (*conn)->set_mute(sink->name, true); !status) return util::fail(status.error());
  return std::optional<std::string>(sink->name);
}

util::Status PulseSystemMute::unmute(const std::string& device) {
  std::lock_guard lock(mutex_);
  auto conn = Connection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  return (*conn)->set_mute(device, false);
}

}  // namespace murmel::platform::linux_impl
