#pragma once
// DirectBridge: the bridge without a web view. `invoke` goes through the
// same service handling and command dispatch as a page's call and answers
// through a future; events are kept per window as the page would receive
// them, with "mic-level" replaced while the page has not taken it.
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "platform/bridge.h"
#include "platform/bridge_services.h"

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
  // latest level last). Windows must be opened first.
  std::vector<DeliveredEvent> take(const std::string& window);
  void open_window(const std::string& window);

 private:
  struct Page {
    std::deque<std::string> queue;
    std::optional<std::string> level;
  };
  BridgeDispatch dispatch_;
  BridgeServices services_;
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
};

}  // namespace murmel::platform
