#pragma once
// The events one page listens to, as its "plugin:event|listen" and
// "plugin:event|unlisten" calls set them up. Events nobody on a page listens
// to are not sent there. Thread-safe.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/bridge.h"

namespace murmel::platform {

class EventSubscriptions {
 public:
  // The subscription's id, unique within this page.
  long listen(std::string event);
  void unlisten(std::string_view event, long id);
  bool wants(std::string_view event) const;
  // A new document starts with no subscription.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<long>, std::less<>> by_event_;
  long next_id_ = 1;
};

// True when `call` is a subscription call; it is then settled.
bool handle_subscription_call(EventSubscriptions& subscriptions, const BridgeCall& call, const SettleOnce& settle);

}  // namespace murmel::platform
