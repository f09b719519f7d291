/*
 * Serves the bridge over loopback HTTP, and makes and checks the run's token. A pre-routing check
 * answers 403 to every request whose bearer token does not match. `/invoke` posts each call to the
 * main loop and blocks its server thread until the call is settled or the bridge stops. `/events`
 * is a long poll per page, and `deliver` fills the pages' queues from the main loop. `pages_` and
 * `stopping_` are shared under `mutex_`, and `changed_` wakes waiting polls.
 */
#include "http_bridge.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cstdio>

namespace murmel::devbridge {
namespace http_detail {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Exact and case-sensitive: the header must be this prefix followed directly by the token.
constexpr std::string_view kBearer = "Bearer ";
// A page id longer than this is refused, so a client cannot key `pages_` with arbitrarily long
// strings.
constexpr std::size_t kMaxPageId = 64;

// Compact output in which invalid UTF-8 is replaced rather than throwing, so a bad payload string
// cannot abort a request.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

// The page and window a request names; none when the body is not the form.
struct Caller {
  std::string page;
  std::string window;
  nlohmann::json body;
};

// Needs a JSON object with non-empty string members `page` and `window`, with the page at most 64
// characters. The parsed body is kept for the fields that follow, such as `cmd` and `args`.
std::optional<Caller> read_caller(const httplib::Request& req) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  auto page = body.find("page");
  auto window = body.find("window");
  if (page == body.end() || !page->is_string() || window == body.end() || !window->is_string()) return std::nullopt;
  Caller caller{page->get<std::string>(), window->get<std::string>(), std::move(body)};
  if (caller.page.empty() || caller.page.size() > kMaxPageId || caller.window.empty()) return std::nullopt;
  return caller;
}

// One call's answer, waited for by the request's thread.
struct Answer {
  // Guards the fields below. They are written once, by the settle callback on the main loop.
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  bool ok = false;
  Json value;
};

}  // namespace http_detail

using namespace http_detail;

// The error does not come back for EINTR, which is only retried.
util::Result<std::string> make_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // `getrandom` may return fewer bytes than asked for, so the loop resumes at `got` until all 32
  // are filled.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::fail("no random bytes for the token");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string token;
  // Two hex digits plus the terminating NUL, so every byte gives exactly two characters and the
  // token has 64.
  char digits[3];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    token += digits;
  }
  return token;
}

bool token_matches(std::string_view presented, std::string_view token) {
  // The token's length is no secret; its content is compared in full.
  if (token.empty() || presented.size() != token.size()) return false;
  // An empty configured token matches nothing, so every request is refused.
  return CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

HttpBridge::HttpBridge(HttpBridgeConfig config) : config_(std::move(config)) {
  // Long polls and running downloads hold a thread each.
  server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
  // Runs before any route, so pages, calls and events all need the token.
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    std::string_view presented(header);
    if (presented.starts_with(kBearer) && token_matches(presented.substr(kBearer.size()), config_.token))
      return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, 403, "Forbidden");
    return httplib::Server::HandlerResponse::Handled;
  });
  server_.Post("/invoke", [this](const httplib::Request& req, httplib::Response& res) { on_invoke(req, res); });
  server_.Post("/events", [this](const httplib::Request& req, httplib::Response& res) { on_events(req, res); });
  // Catches every GET path. `on_page` decides what exists.
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { on_page(req, res); });
}

// `stopping_` is set under the lock so that the event waits, whose predicate reads it, see it when
// they wake.
HttpBridge::~HttpBridge() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes waiting long polls. Waiting `/invoke` requests notice `stopping_` within their 100 ms
  // slice.
  changed_.notify_all();
  // Stops the accept loop so that `listen_after_bind` returns and the thread can be joined.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

util::Result<int> HttpBridge::listen() {
  // Port 0 lets the system choose. A result of 0 or less means the bind failed.
  const int port = server_.bind_to_any_port("127.0.0.1");
  if (port <= 0) return util::fail("cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // A stop() before the accept loop runs would be lost.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Waits at most 5000 × 1 ms, about five seconds.
  if (!server_.is_running()) return util::fail("the server did not start");
  return port;
}

// The window of the first request wins. Later requests for the same id under another window are
// refused by the callers.
std::shared_ptr<HttpBridge::Page> HttpBridge::page(const std::string& id, const std::string& window) {
  // `operator[]` inserts an empty pointer for a new id, which the check below then fills.
  auto& entry = pages_[id];
  if (!entry) {
    entry = std::make_shared<Page>();
    entry->window = window;
    entry->seen = Clock::now();
  }
  return entry;
}

void HttpBridge::on_invoke(const httplib::Request& req, httplib::Response& res) {
  auto caller = read_caller(req);
  if (!caller) return refuse(res, 400, "expected {page, window, cmd, args}");
  auto cmd = caller->body.find("cmd");
  if (cmd == caller->body.end() || !cmd->is_string()) return refuse(res, 400, "expected a command name");
  nlohmann::json args = nlohmann::json::object();
  // Any JSON value given is passed on as it is. Without one, the command gets an empty object.
  if (auto given = caller->body.find("args"); given != caller->body.end()) args = *given;

  std::shared_ptr<Page> target;
  {
    // Only the lookup is locked. The call itself runs on the main loop without `mutex_`.
    std::lock_guard lock(mutex_);
    target = page(caller->page, caller->window);
    if (target->window != caller->window) return refuse(res, 400, "the page belongs to another window");
  }
  // Shared with the settle callback, so a call settled after this request has given up still
  // writes to live memory.
  auto answer = std::make_shared<Answer>();
  platform::SettleOnce settle(
      [answer](bool ok, Json value) {
        std::lock_guard lock(answer->mutex);
        answer->ok = ok;
        answer->value = std::move(value);
        answer->done = true;
        answer->settled.notify_all();
      },
      "command " + cmd->get<std::string>());
  // The window comes from the request, so commands see the caller's window.
  platform::BridgeCall call{caller->window, cmd->get<std::string>(), std::move(args)};
  // The only copy of `settle` goes with the job: a job the loop drops
  // rejects the call.
  (void)config_.loop->post([this, call = std::move(call), settle = std::move(settle), target]() mutable {
    route(std::move(call), settle, std::move(target));
  });

  // Locks `answer->mutex` and then `mutex_`, in that order.
  std::unique_lock lock(answer->mutex);
  // Waits in 100 ms slices so that a stopping bridge is noticed even when the call is never
  // settled.
  while (!answer->settled.wait_for(lock, std::chrono::milliseconds(100), [&] { return answer->done; })) {
    std::lock_guard state(mutex_);
    if (stopping_) return refuse(res, 503, "the bridge is stopping");
  }
  // Answers 200 even when `ok` is false. The page reads failure from the `ok` member.
  res.set_content(dump(Json{{"ok", answer->ok}, {"value", answer->value}}), "application/json");
}

// Order matters: subscription calls are taken first, then framework services, and only then the
// app's commands.
void HttpBridge::route(platform::BridgeCall call, const platform::SettleOnce& settle, std::shared_ptr<Page> target) {
  if (platform::handle_subscription_call(target->subscriptions, call, settle)) return;
  if (platform::handle_service_call(config_.services, call, settle)) return;
  // Copied before `call` is moved into the dispatch, for the not-found answer.
  const std::string command = call.command;
  if (!config_.dispatch || !config_.dispatch(std::move(call), settle))
    settle(false, Json(platform::bridge_command_not_found(command)));
}

// Holds `mutex_` across the wait. The condition variable releases it while sleeping.
void HttpBridge::on_events(const httplib::Request& req, httplib::Response& res) {
  auto caller = read_caller(req);
  if (!caller) return refuse(res, 400, "expected {page, window}");
  std::vector<std::string> texts;
  {
    std::unique_lock lock(mutex_);
    auto target = page(caller->page, caller->window);
    if (target->window != caller->window) return refuse(res, 400, "the page belongs to another window");
    // While this is above zero, `deliver` does not forget the page, even when `seen` is old.
    ++target->polling;
    // Returns at once if events are already waiting. Otherwise it waits up to `poll_wait` (20 s by
    // default) and then answers with what it has, possibly [].
    changed_.wait_for(lock, config_.poll_wait,
                      [&] { return stopping_ || !target->queue.empty() || target->level.has_value(); });
    --target->polling;
    target->seen = Clock::now();
    // Drains the queue in order. The latest mic level comes last, and at most one is sent.
    texts.assign(target->queue.begin(), target->queue.end());
    target->queue.clear();
    if (target->level) texts.push_back(std::move(*target->level));
    target->level.reset();
  }
  // The texts are already JSON, so they are joined into an array without parsing them again. Two
  // events give "[a,b]".
  std::string body = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) body += (i ? "," : "") + texts[i];
  body += "]";
  res.set_content(body, "application/json");
}

void HttpBridge::on_page(const httplib::Request& req, httplib::Response& res) {
  // No asset set means 404 for every path. A found entry that could not be read gives 500 with its
  // error.
  auto found = config_.pages ? config_.pages->find(req.path) : std::nullopt;
  if (!found) return refuse(res, 404, "Not Found");
  if (!*found) return refuse(res, 500, found->error());
  res.set_header("Cache-Control", "no-store");
  res.set_content(*(*found)->bytes, std::string((*found)->mime));
}

// Called with events from the core. The payload is serialized once for every page.
util::Status HttpBridge::deliver(std::string_view window, std::string_view event, const platform::EventPayload& payload) {
  std::string text = dump(Json{{"event", event}, {"payload", payload}});
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    for (auto it = pages_.begin(); it != pages_.end();) {
      auto& p = *it->second;
      // Pruning happens only here. With the 60 s default, a page that last polled 61 s ago and has
      // no poll waiting is erased.
      if (p.polling == 0 && now - p.seen > config_.page_idle_limit) {
        it = pages_.erase(it);
        continue;
      }
      // An empty window means the event goes to every window. In each case only pages subscribed
      // to the event get it.
      if ((window.empty() || p.window == window) && p.subscriptions.wants(event)) {
        // A new mic level overwrites the one not yet read, so a slow page gets the latest level
        // and not a backlog.
        if (event == platform::kMicLevelEvent) p.level = text;
        else p.queue.push_back(text);
      }
      ++it;
    }
  }
  // Notified after the lock is released, so woken polls can take `mutex_` at once.
  changed_.notify_all();
  return util::ok();
}

}  // namespace murmel::devbridge
