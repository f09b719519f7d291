#pragma once
// DirectBridge: the bridge without a web view. `invoke` goes through the
// same subscription, service and command handling as a page's call and
// answers through a future; events a window's page listens to are kept for
// it as the page would receive them, with "mic-level" replaced while the
// page has not taken it.
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "platform/bridge.h"
#include "platform/bridge_services.h"
#include "platform/event_subscriptions.h"

namespace murmel::platform {

struct BridgeAnswer {
  bool ok = false;
  nlohmann::ordered_json value;
};

struct DeliveredEvent {
  std::string event;
  nlohmann::ordered_json payload;  // parsed back from the serialised message
};

class DirectBridge final : public Bridge {
 public:
  DirectBridge(BridgeDispatch dispatch, BridgeServices services = {});

  // A call as the page of `window` makes it.
  std::future<BridgeAnswer> invoke(std::string window, std::string command, nlohmann::json args = nlohmann::json::object());

  util::Status deliver(std::string_view window, std::string_view event, const EventPayload& payload) override;

  // The page of `window` takes what waits for it, in arrival order (the
  // latest level last).
  std::vector<DeliveredEvent> take(const std::string& window);

 private:
  struct Page {
    EventSubscriptions subscriptions;
    std::deque<std::string> queue;
    std::optional<std::string> level;
  };
  BridgeDispatch dispatch_;
  BridgeServices services_;
  std::mutex mutex_;
  Page& page(const std::string& window);  // with mutex_ held
  std::map<std::string, Page> pages_;
};

}  // namespace murmel::platform
