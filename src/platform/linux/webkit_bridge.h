#pragma once
// Bridge on WebKitGTK: a script message handler with replies in a script
// world of our own, and the page API injected at document start into the
// top frame of our own pages only. Calls are answered only while the view
// shows a page of murmel://localhost/; replies and events reach the views on
// the main thread.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/bridge.h"
#include "platform/bridge_services.h"
#include "platform/main_loop.h"

namespace murmel::platform::linux_impl {

struct WebKitBridgeConfig {
  BridgeDispatch dispatch;
  BridgeServices services;
  bool developer_extras = false;  // the inspector, only with --debug
};

class WebKitBridge final : public Bridge {
 public:
  WebKitBridge(std::shared_ptr<MainLoop> loop, WebKitBridgeConfig config);
  ~WebKitBridge() override;
  WebKitBridge(const WebKitBridge&) = delete;
  WebKitBridge& operator=(const WebKitBridge&) = delete;

  // Gives `view` the message handler and the page API. Main thread, before
  // the view's first load; the view may go before the bridge.
  void attach(const std::string& window, WebKitWebView* view);
  const BridgeServices& services() const { return config_->services; }

  util::Status deliver(std::string_view window, std::string_view event, const EventPayload& payload) override;

  struct View;  // one attached web view

 private:
  bool on_message(View& view, JSCValue* value, WebKitScriptMessageReply* reply);
  friend struct BridgeSignals;

  std::shared_ptr<MainLoop> loop_;
  std::shared_ptr<const WebKitBridgeConfig> config_;
  std::mutex mutex_;
  std::multimap<std::string, std::shared_ptr<View>> views_;
};

// What every window of ours gets: the bridge and the navigation guard,
// whose qualifying links go to the services' opener.
void prepare_page_view(WebKitBridge& bridge, const std::string& window, WebKitWebView* view);

}  // namespace murmel::platform::linux_impl
