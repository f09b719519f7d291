/*
 * Runs one streamed HTTPS GET through libcurl. perform configures a handle and points libcurl's
 * header, body and progress callbacks at one stack Transfer. on_header tracks the Content-Range of
 * the current response. on_body hands the response head over once, then each piece of the body.
 * on_progress polls for cancel and ends a transfer that stalls. A callback ends the transfer by
 * returning a value libcurl takes as an abort, after first setting a flag in Transfer. perform
 * reads those flags before libcurl's error code, so a deliberate stop is not reported as a network
 * failure.
 */
#include "models/http_get.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

namespace murmel::models {

namespace {

// curl_global_init must run once before any handle is made; call_once keeps concurrent perform
// calls from running it twice.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// from_chars accepts only digits, so "-5" or "+5" fail, "12x" fails because the parse must reach
// the end, and a value too large for 64 bits fails as out of range.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Compares byte by byte, ignoring ASCII case only; header names need nothing more.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// State of one perform call, shared by all three callbacks through libcurl's user pointer; it
// lives on perform's stack only while curl_easy_perform runs.
struct Transfer {
  HttpGet::Handlers* handlers = nullptr;
  CURL* handle = nullptr;
  std::optional<ContentRange> content_range;  // of the response being received
  bool head_delivered = false;
  bool stopped = false;
  bool cancelled = false;
  // Idle watch: the time the received byte count last grew.
  std::chrono::seconds idle_limit{60};
  // Starts at -1 so that the first progress call, with dlnow 0, counts as growth and starts the
  // idle clock then, not at construction.
  curl_off_t last_received = -1;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  bool idle = false;

  // libcurl reports a content length of -1 when none is known; only a length of zero or more is
  // kept.
  HttpResponseHead head() const {
    HttpResponseHead h;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &h.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      h.content_length = static_cast<std::uint64_t>(length);
    }
    h.content_range = content_range;
    return h;
  }

  // False when the transfer is to end here.
  bool deliver_head() {
    // Runs at most once, on the first body piece or, for an empty body, after the transfer. A Stop
    // from on_head sets stopped, so perform can tell it from a network error.
    if (head_delivered) return true;
    head_delivered = true;
    if (handlers->on_head && handlers->on_head(head()) == HttpGet::Verdict::Stop) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// libcurl passes one header line at a time, ending in CRLF, which trim removes. Returning any
// count other than the one received would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response (a redirect, then the final one) starts with its status line.
  if (line.starts_with("HTTP/")) {
    // Cleared at each status line, so a Content-Range sent with a redirect is not taken as the
    // final response's.
    t->content_range.reset();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    if (iequals(trim(line.substr(0, colon)), "Content-Range")) {
      t->content_range = parse_content_range(trim(line.substr(colon + 1)));
    }
  }
  return size * count;
}

// Returning 0 makes libcurl abort with a write error; the cancelled and stopped flags set first
// let perform report Cancelled or Stopped instead of Failed.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->deliver_head()) return 0;
  if (t->handlers->cancelled && t->handlers->cancelled()) {
    t->cancelled = true;
    return 0;
  }
  if (t->handlers->on_data &&
      t->handlers->on_data(std::span<const char>(data, size * count)) == HttpGet::Verdict::Stop) {
    t->stopped = true;
    return 0;
  }
  return size * count;
}

// A nonzero return aborts the transfer. The two upload counts are ignored.
int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Once the whole announced body is in, a cancel no longer applies.
  bool body_complete = dltotal > 0 && dlnow >= dltotal;
  if (!body_complete && t->handlers->cancelled && t->handlers->cancelled()) {
    t->cancelled = true;
    return 1;
  }
  // Called about once a second while nothing arrives, so a stall (also
  // before the reply's head) ends within a second of the limit.
  auto now = std::chrono::steady_clock::now();
  // Any change in the received count restarts the idle clock. With a 60-second limit and no new
  // byte for 60 seconds, idle is set and the transfer aborts.
  if (dlnow != t->last_received) {
    t->last_received = dlnow;
    t->last_progress = now;
  } else if (!body_complete && now - t->last_progress >= t->idle_limit) {
    t->idle = true;
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
  value = trim(value);
  if (value.size() < 6 || !iequals(value.substr(0, 6), "bytes ")) return std::nullopt;
  value = trim(value.substr(6));
  auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view range = trim(value.substr(0, slash));
  std::string_view complete = trim(value.substr(slash + 1));
  ContentRange out;
  if (complete != "*") {
    out.complete = parse_u64(complete);
    if (!out.complete) return std::nullopt;
  }
  if (range != "*") {
    auto dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    out.first = parse_u64(range.substr(0, dash));
    out.last = parse_u64(range.substr(dash + 1));
    if (!out.first || !out.last || *out.last < *out.first) return std::nullopt;
  } else if (!out.complete) {
    return std::nullopt;  // "*/*" says nothing
  }
  return out;
}

// Each call uses a new easy handle, so no connection or state is shared between calls.
HttpGet::Result HttpGet::perform(const std::string& url, const std::optional<std::string>& range,
                                 const HttpOptions& options, Handlers& handlers) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return {Outcome::Failed, "Failed to create HTTP client"};
  CURL* h = handle.get();

  Transfer transfer;
  transfer.handlers = &handlers;
  transfer.handle = h;
  transfer.idle_limit = options.idle_limit;
  // libcurl writes a detailed error text here, which is preferred to the generic text for the
  // code.
  char error_buffer[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_slist, ListDeleter> headers;
  // The list must outlive curl_easy_perform, which reads it during the transfer; the unique_ptr
  // keeps it until perform returns.
  if (range) headers.reset(curl_slist_append(nullptr, ("Range: " + *range).c_str()));

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps libcurl from using signals, which it could otherwise use for name-lookup timeouts and
  // which do not suit threaded use.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Models travel over HTTPS only, and a redirect cannot leave it.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // Progress callbacks are off by default; without this, on_progress never runs, and neither do
  // the idle check nor the cancel while no data arrives.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  // The flags come first: an abort from a callback also makes curl_easy_perform return an error
  // code, which would otherwise be reported as Failed.
  if (transfer.cancelled) return {Outcome::Cancelled, {}};
  if (transfer.stopped) return {Outcome::Stopped, {}};
  if (transfer.idle) {
    return {Outcome::Failed,
            "No data received for " + std::to_string(options.idle_limit.count()) + " seconds, download stalled"};
  }
  if (code != CURLE_OK) {
    std::string text = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    return {Outcome::Failed, text};
  }
  // An empty body: the head has not been seen yet.
  if (!transfer.deliver_head()) return {Outcome::Stopped, {}};
  return {Outcome::Completed, {}};
}

}  // namespace murmel::models
