#pragma once
// HttpBridge: the bridge over HTTP on 127.0.0.1, for a browser that runs the
// shipped pages with the page API installed by a test. It serves the
// embedded page set, the pages' calls (POST /invoke) and their events
// (POST /events, a long poll), and answers 403 to any request that does not
// carry the run's token. Calls run on the main loop, as the web views' calls
// do in the program; a call's request waits until it is settled.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/assets.h"
#include "platform/bridge.h"
#include "platform/bridge_services.h"
#include "platform/event_subscriptions.h"
#include "platform/main_loop.h"
#include "util/result.h"

namespace murmel::devbridge {

// 32 random bytes as 64 hexadecimal digits, from the system's generator.
util::Result<std::string> make_token();

// Whether `presented` is the token, in time that does not depend on where they differ.
bool token_matches(std::string_view presented, std::string_view token);

struct HttpBridgeConfig {
  std::shared_ptr<platform::MainLoop> loop;
  platform::BridgeDispatch dispatch;
  platform::BridgeServices services;
  std::shared_ptr<platform::Assets> pages;
  std::string token;
  // How long an events request waits for an event before it answers [].
  std::chrono::milliseconds poll_wait{20000};
  // A page that has not asked for its events for this long is forgotten.
  std::chrono::milliseconds page_idle_limit{60000};
};

class HttpBridge final : public platform::Bridge {
 public:
  explicit HttpBridge(HttpBridgeConfig config);
  // Ends waiting requests and stops the server.
  ~HttpBridge() override;
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  // Listens on 127.0.0.1 on a port the system picks; returns the port.
  util::Result<int> listen();

  util::Status deliver(std::string_view window, std::string_view event, const platform::EventPayload& payload) override;

 private:
  struct Page {
    std::string window;
    platform::EventSubscriptions subscriptions;
    std::deque<std::string> queue;
    std::optional<std::string> level;  // the latest "mic-level", not queued
    std::chrono::steady_clock::time_point seen;
    int polling = 0;  // events requests waiting now
  };

  void on_invoke(const httplib::Request& req, httplib::Response& res);
  void on_events(const httplib::Request& req, httplib::Response& res);
  void on_page(const httplib::Request& req, httplib::Response& res);
  // With mutex_ held: the page of `id`, made for `window` on first sight.
  std::shared_ptr<Page> page(const std::string& id, const std::string& window);
  // Runs on the main loop: subscriptions, services, then the commands.
  void route(platform::BridgeCall call, const platform::SettleOnce& settle, std::shared_ptr<Page> page);

  HttpBridgeConfig config_;
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<Page>> pages_;
};

}  // namespace murmel::devbridge
