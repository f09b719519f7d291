/*
 * Runs one GET through the models' client with two handlers that share local state: on_head
 * refuses any status but 200 and any announced length over the limit, and on_data counts the bytes
 * and passes each piece to the caller until the count goes past the limit or the caller refuses. A
 * refusal recorded by either handler is reported ahead of the client's own outcome.
 * bounded_https_text builds on this by gathering the pieces into one string.
 */
#include "platform/linux/bounded_https_get.h"

#include "models/http_status.h"

namespace murmel::platform::linux_impl {

util::Status bounded_https_get(const BoundedGet& request) {
  std::optional<std::string> refusal;
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  // Built once so that both handlers give the same wording.
  const std::string limit_text = "larger than the limit of " + std::to_string(request.limit) + " bytes";

  models::HttpGet::Handlers handlers;
  handlers.on_head = [&](const models::HttpResponseHead& head) {
    if (head.status != 200) {
      refusal = "the server answered " + models::status_text(head.status);
      return models::HttpGet::Verdict::Stop;
    }
    // A reply without a Content-Length passes here and is held to the limit by the running count
    // in on_data.
    if (head.content_length && *head.content_length > request.limit) {
      refusal = "the reply is " + limit_text;
      return models::HttpGet::Verdict::Stop;
    }
    announced = head.content_length;
    if (request.on_length) request.on_length(announced);
    return models::HttpGet::Verdict::Continue;
  };
  handlers.on_data = [&](std::span<const char> piece) {
    received += piece.size();
    // The count is checked before the piece is handed on: with a limit of 100 and pieces of 60 and
    // 50, the second piece brings the count to 110 and stops the transfer without reaching
    // on_data.
    if (received > request.limit) {
      refusal = "the reply is " + limit_text;
      return models::HttpGet::Verdict::Stop;
    }
    if (auto taken = request.on_data(piece); !taken) {
      refusal = taken.error();
      return models::HttpGet::Verdict::Stop;
    }
    return models::HttpGet::Verdict::Continue;
  };

  auto result = models::HttpGet::perform(request.url, std::nullopt, request.options, handlers);
  // A handler's own reason is reported ahead of whatever the client returns for the stopped
  // transfer.
  if (refusal) return util::fail(*refusal);
  if (result.outcome != models::HttpGet::Outcome::Completed) return util::fail(result.error);
  // The client ends a cut body with an error already; this holds it to the
  // announced length whatever the transport did.
  if (announced && received != *announced)
    return util::fail("the reply ended after " + std::to_string(received) + " of " + std::to_string(*announced) +
                      " bytes");
  return util::ok();
}

util::Result<std::string> bounded_https_text(const std::string& url, std::uint64_t limit,
                                             const models::HttpOptions& options) {
  std::string body;
  BoundedGet request;
  request.url = url;
  request.limit = limit;
  request.options = options;
  request.on_data = [&body](std::span<const char> piece) {
    body.append(piece.data(), piece.size());
    return util::ok();
  };
  // The body is filled by reference while the request runs; on failure the partial text is
  // dropped.
  if (auto got = bounded_https_get(request); !got) return util::fail(got.error());
  return body;
}

}  // namespace murmel::platform::linux_impl
