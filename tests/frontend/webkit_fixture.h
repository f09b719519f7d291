#pragma once
// A WebKitGTK window of our own pages on a private X server, with the real
// command layer behind its bridge and a web server for foreign documents.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "command_layer.h"
#include "platform/assets.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/page_host.h"
#include "platform/linux/webkit_bridge.h"
#include "webkit_page_host.h"

namespace murmel::frontend_test {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using platform::linux_impl::WebKitBridge;

// A plain web server on 127.0.0.1 that counts what it is asked.
struct ForeignServer {
  ForeignServer() {
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("<!doctype html><title>Foreign</title><p>foreign</p>", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~ForeignServer() {
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  httplib::Server server;
  int port = 0;
  std::atomic<int> requests{0};
  std::thread thread;
};

class WebKitPages : public ::testing::Test {
 protected:
  // The page set the context serves.
  virtual platform::EmbeddedAssetTable pages() const = 0;

  void SetUp() override {
    auto desktop = ensure_desktop();
    ASSERT_EQ(desktop, "");
    context = webkit_web_context_new();
    bridge = platform::linux_impl::install_page_host(context, loop, hub(), pages(), bridge_config(false));
  }
  void TearDown() override {
    hosts.clear();
    bridge.reset();
    if (context) g_object_unref(context);
  }

  platform::EventHub& hub() { return *layer.events; }

  platform::linux_impl::WebKitBridgeConfig bridge_config(bool debug) {
    platform::linux_impl::WebKitBridgeConfig config;
    config.developer_extras = debug;
    config.services.app_version = "0.4.2";
    config.services.open_url = [this](const std::string& url) -> util::Status {
      std::lock_guard lock(mutex);
      opened.push_back(url);
      return {};
    };
    // The real command layer, and one test command answered from a worker
    // thread after `delay` ms.
    config.dispatch = [this](platform::BridgeCall call, platform::BridgeSettle settle) {
      {
        std::lock_guard lock(mutex);
        calls.push_back(call.window + " " + call.command);
      }
      // Cancelling needs the dictation pipeline, which these pages run without.
      if (call.command == "cancel_operation") {
        settle(true, Json(nullptr));
        return true;
      }
      if (call.command != "test_async_echo") return layer.dispatch(std::move(call), std::move(settle));
      {
        std::lock_guard lock(mutex);
        echoed.push_back(call.args.value("n", -1));
      }
      std::thread([args = call.args, settle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value("delay", 0)));
        settle(true, Json(args));
        settle(true, Json("second answer"));  // ignored: a promise settles once
      }).detach();
      return true;
    };
    return config;
  }

  PageHost& open_page(const std::string& window = "main", bool guarded = true) {
    hosts.push_back(std::make_unique<PageHost>(context));
    auto& host = *hosts.back();
    if (guarded) platform::linux_impl::prepare_page_view(*bridge, window, host.view());
    else bridge->attach(window, host.view());
    host.show();
    return host;
  }

  std::vector<std::string> command_calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

  std::vector<int> echoed_numbers() {
    std::lock_guard lock(mutex);
    return echoed;
  }

  std::shared_ptr<platform::GlibMainLoop> loop = std::make_shared<platform::GlibMainLoop>();
  CommandLayer layer{loop};
  WebKitWebContext* context = nullptr;
  std::shared_ptr<WebKitBridge> bridge;
  std::vector<std::unique_ptr<PageHost>> hosts;
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<int> echoed;
  std::vector<std::string> calls;  // "window command" of each dispatched call
};

}  // namespace murmel::frontend_test
