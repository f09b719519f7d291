#pragma once
// HttpGet: one streamed HTTPS GET over libcurl, with the safety rules every
// model download keeps: TLS peer and host checked, HTTPS only (redirects
// too, at most 10), an idle limit, and a cancel that works while the server
// sends nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace murmel::models {

struct HttpOptions {
  // Trusted certificate authorities as a PEM file; empty: the system's.
  std::filesystem::path ca_file;
  // A transfer that receives no byte for this long (waiting for the reply
  // included) ends with an error.
  std::chrono::seconds idle_limit{60};
};

// "bytes <first>-<last>/<complete>" or "bytes */<complete>".
struct ContentRange {
  std::optional<std::uint64_t> first;  // none for "*"
  std::optional<std::uint64_t> last;
  std::optional<std::uint64_t> complete;  // none for "*"
};

std::optional<ContentRange> parse_content_range(std::string_view value);

// The final response's status line and headers (redirects already followed).
struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::optional<ContentRange> content_range;
};

class HttpGet {
 public:
  enum class Verdict { Continue, Stop };

  struct Handlers {
    // Once per request, before the first body byte (or after an empty body).
    std::function<Verdict(const HttpResponseHead&)> on_head;
    // Each piece of the body; Stop ends the transfer.
    std::function<Verdict(std::span<const char>)> on_data;
    // Polled before each piece and about once a second while nothing arrives.
    std::function<bool()> cancelled;
  };

  enum class Outcome {
    Completed,  // the whole body arrived
    Stopped,    // a handler said Stop
    Cancelled,  // cancelled() said true
    Failed,     // the client's error (no connection, TLS, idle limit, broken body)
  };

  struct Result {
    Outcome outcome = Outcome::Failed;
    std::string error;  // Failed only: the client's error text
  };

  // `range`: the value of a "Range" header ("bytes=1000-"), or none.
  static Result perform(const std::string& url, const std::optional<std::string>& range,
                        const HttpOptions& options, Handlers& handlers);
};

}  // namespace murmel::models
