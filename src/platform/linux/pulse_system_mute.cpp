/*
 * Mutes the server's default sink and later unmutes a sink by name, over a fresh PulseAudio
 * connection for each call. Each helper starts one libpulse operation with a Reply struct on its
 * own stack, lets the connection run until the callback sets `done`, then reads the reply.
 * mute_default_output reads the default sink's name and mute state and mutes it only if it is not
 * already muted, returning the name for a later unmute call; an empty result means there is
 * nothing to undo. The mutex serialises all three public calls.
 */
#include "platform/linux/pulse_system_mute.h"

#include <pulse/error.h>
#include <pulse/introspect.h>

#include <utility>

#include "platform/linux/pulse_connection.h"

namespace murmel::platform::linux_impl {
namespace {

struct SinkState {
  std::string name;
  bool muted = false;
};

util::Result<std::string> default_sink_name(PulseConnection& conn) {
  struct Reply {
    bool done = false;
    std::optional<std::string> name;
  } reply;
  auto callback = [](pa_context*, const pa_server_info* info, void* data) {
    auto* r = static_cast<Reply*>(data);
    // An absent or empty default sink name leaves `name` unset, which is reported as no default
    // output device.
    if (info && info->default_sink_name && *info->default_sink_name) r->name = info->default_sink_name;
    r->done = true;
  };
  if (auto status = conn.wait(pa_context_get_server_info(conn.context(), callback, &reply), reply.done,
                              "read the server information");
      !status) {
    return util::fail(status.error());
  }
  if (!reply.name) return util::fail("No default output device");
  return *reply.name;
}

util::Result<SinkState> sink_state(PulseConnection& conn, const std::string& name) {
  struct Reply {
    bool done = false;
    std::optional<SinkState> sink;
  } reply;
  // Called once per matching sink and then with a non-zero eol, which libpulse uses both for end
  // of list and for failure; either ends the wait, and if no entry was seen the lookup is reported
  // as not found. Only the first entry is kept.
  auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* r = static_cast<Reply*>(data);
    if (eol != 0) {
      r->done = true;
      return;
    }
    if (info && !r->sink) r->sink = SinkState{info->name ? info->name : "", info->mute != 0};
  };
  if (auto status = conn.wait(pa_context_get_sink_info_by_name(conn.context(), name.c_str(), callback, &reply),
                              reply.done, "read the output device");
      !status) {
    return util::fail(status.error());
  }
  if (!reply.sink) return util::fail("Output device not found: " + name);
  return *reply.sink;
}

util::Status set_mute(PulseConnection& conn, const std::string& name, bool mute) {
  struct Reply {
    bool done = false;
    bool success = false;
  } reply;
  auto callback = [](pa_context*, int success, void* data) {
    auto* r = static_cast<Reply*>(data);
    r->success = success != 0;
    r->done = true;
  };
  if (auto status = conn.wait(pa_context_set_sink_mute_by_name(conn.context(), name.c_str(), mute ? 1 : 0, callback,
                                                               &reply),
                              reply.done, mute ? "mute the output device" : "unmute the output device");
      !status) {
    return status;
  }
  // The operation completed but the server refused it; the connection's last error gives the
  // cause.
  if (!reply.success) {
    return util::fail(std::string(mute ? "Failed to mute " : "Failed to unmute ") + name + ": " + conn.last_error());
  }
  return {};
}

}  // namespace

PulseSystemMute::PulseSystemMute(std::optional<std::string> server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

bool PulseSystemMute::available() const {
  std::lock_guard lock(mutex_);
  return PulseConnection::open(server_, timeout_).ok();
}

util::Result<std::optional<std::string>> PulseSystemMute::mute_default_output() {
  std::lock_guard lock(mutex_);
  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  auto name = default_sink_name(**conn);
  if (!name) return util::fail(name.error());
  auto sink = sink_state(**conn, *name);
  if (!sink) return util::fail(sink.error());
  if (sink->muted) return std::optional<std::string>();  // the user's mute, not ours
  if (auto status = set_mute(**conn, sink->name, true); !status) return util::fail(status.error());
  return std::optional<std::string>(sink->name);
}

util::Result<UnmuteOutcome> PulseSystemMute::unmute(const std::string& device) {
  std::lock_guard lock(mutex_);
  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  if (auto status = set_mute(**conn, device, false); !status) {
    // An unplugged device, or a sink module that was unloaded.
    if ((*conn)->last_errno() == PA_ERR_NOENTITY) return UnmuteOutcome::DeviceGone;
    return util::fail(status.error());
  }
  return UnmuteOutcome::Unmuted;
}

}  // namespace murmel::platform::linux_impl
