#pragma once
// One HTTPS GET of the updater, over the models' client (TLS peer and host
// always checked, https only, redirects too), with a size limit: a reply
// that announces or sends more than `limit` bytes is refused, a reply other
// than 200 is an error, and a body shorter than its Content-Length fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "models/http_get.h"
#include "util/result.h"

namespace murmel::platform::linux_impl {

struct BoundedGet {
  std::string url;
  std::uint64_t limit = 0;
  models::HttpOptions options;
  // Each piece of the body; an error ends the transfer with it.
  std::function<util::Status(std::span<const char>)> on_data;
  // The announced length, once, before the first piece (none: not announced).
  std::function<void(std::optional<std::uint64_t>)> on_length;
};

// The error is the reason alone ("the server answered 500 Internal Server Error").
util::Status bounded_https_get(const BoundedGet& request);

// The whole body as text.
util::Result<std::string> bounded_https_text(const std::string& url, std::uint64_t limit,
                                             const models::HttpOptions& options);

}  // namespace murmel::platform::linux_impl
