/*
 * Reads the server's source list, sink list and server information. Each is one introspection
 * request whose callback fills a reply on this function's stack and sets its done flag.
 * PulseConnection::wait pumps the loop until that flag is set. Strings are copied out of
 * libpulse's info structs, which are valid only during the callback.
 */
#include "platform/linux/pulse_endpoints.h"

#include <pulse/introspect.h>

namespace murmel::platform::linux_impl {
namespace {

struct ListReply {
  bool done = false;
  std::vector<PulseEndpoint> endpoints;
};

template <class Info>
PulseEndpoint endpoint_of(const Info& info) {
  PulseEndpoint e;
  e.index = info.index;
  // A null name or description becomes empty; display_name then falls back from an empty
  // description to the name.
  e.name = info.name ? info.name : "";
  e.description = info.description ? info.description : "";
  e.sample_format = info.sample_spec;
  return e;
}

}  // namespace

util::Result<std::vector<PulseEndpoint>> list_sources(PulseConnection& conn) {
  ListReply reply;
  auto callback = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* r = static_cast<ListReply*>(data);
    // The final call has a nonzero eol, negative on error. done is set whatever the sign, so the
    // endpoints gathered so far are returned.
    if (eol != 0) {
      r->done = true;
      return;
    }
    if (!info) return;
    auto e = endpoint_of(*info);
    // A monitor source carries the index of the sink it monitors; other sources have
    // PA_INVALID_INDEX.
    e.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    r->endpoints.push_back(std::move(e));
  };
  if (auto status = conn.wait(pa_context_get_source_info_list(conn.context(), callback, &reply), reply.done,
                              "list the sources");
      !status) {
    return util::fail(status.error());
  }
  return std::move(reply.endpoints);
}

util::Result<std::vector<PulseEndpoint>> list_sinks(PulseConnection& conn) {
  ListReply reply;
  auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* r = static_cast<ListReply*>(data);
    if (eol != 0) {
      r->done = true;
      return;
    }
    if (info) r->endpoints.push_back(endpoint_of(*info));
  };
  if (auto status =
          conn.wait(pa_context_get_sink_info_list(conn.context(), callback, &reply), reply.done, "list the sinks");
      !status) {
    return util::fail(status.error());
  }
  return std::move(reply.endpoints);
}

util::Result<PulseDefaults> server_defaults(PulseConnection& conn) {
  struct Reply {
    bool done = false;
    PulseDefaults defaults;
  } reply;
  auto callback = [](pa_context*, const pa_server_info* info, void* data) {
    auto* r = static_cast<Reply*>(data);
    // An empty default name counts as no default, so the field stays nullopt.
    if (info && info->default_source_name && *info->default_source_name) {
      r->defaults.source = info->default_source_name;
    }
    if (info && info->default_sink_name && *info->default_sink_name) r->defaults.sink = info->default_sink_name;
    // done is set even when info is null, so an error reply ends the wait with empty defaults
    // instead of timing out.
    r->done = true;
  };
  if (auto status = conn.wait(pa_context_get_server_info(conn.context(), callback, &reply), reply.done,
                              "read the server information");
      !status) {
    return util::fail(status.error());
  }
  return reply.defaults;
}

}  // namespace murmel::platform::linux_impl
