/*
 * Routes a call through subscription handling, then the framework services, then the injected
 * dispatch, and answers through a promise that the one settle sets. Events are serialised once per
 * delivery and queued only on pages the bridge already knows that want them; take parses them
 * back.
 */
#include "platform/fake/direct_bridge.h"

namespace murmel::platform {

using Json = nlohmann::ordered_json;

DirectBridge::DirectBridge(BridgeDispatch dispatch, BridgeServices services)
    : dispatch_(std::move(dispatch)), services_(std::move(services)) {}

std::future<BridgeAnswer> DirectBridge::invoke(std::string window, std::string command, nlohmann::json args) {
  auto promise = std::make_shared<std::promise<BridgeAnswer>>();
  auto future = promise->get_future();
  SettleOnce settle([promise](bool ok, Json value) { promise->set_value(BridgeAnswer{ok, std::move(value)}); },
                    "command " + command);
  BridgeCall call{std::move(window), command, std::move(args)};
  EventSubscriptions* subscriptions;
  {
    std::lock_guard lock(mutex_);
    subscriptions = &page(call.window).subscriptions;  // pages are never removed
  }
  // The subscriptions lock is taken here after mutex_ is released, while deliver takes it with
  // mutex_ held, so this call never waits for mutex_ while holding it.
  if (handle_subscription_call(*subscriptions, call, settle)) return future;
  if (handle_service_call(services_, call, settle)) return future;
  // A missing dispatch, or one that declines the call, settles it as an unknown command.
  if (!dispatch_ || !dispatch_(std::move(call), settle)) settle(false, Json(bridge_command_not_found(command)));
  return future;
}

util::Status DirectBridge::deliver(std::string_view window, std::string_view event, const EventPayload& payload) {
  // Invalid UTF-8 in the payload is replaced rather than thrown; the text is compact and keeps
  // non-ASCII characters as they are.
  std::string text = Json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  for (auto& [label, p] : pages_) {
    if ((!window.empty() && label != window) || !p.subscriptions.wants(event)) continue;
    // Only the newest level waits: a second level before take overwrites the first.
    if (event == kMicLevelEvent) p.level = text;
    else p.queue.push_back(text);
  }
  return {};
}

DirectBridge::Page& DirectBridge::page(const std::string& window) { return pages_[window]; }

std::vector<DeliveredEvent> DirectBridge::take(const std::string& window) {
  std::vector<std::string> texts;
  {
    std::lock_guard lock(mutex_);
    auto& p = page(window);
    texts.assign(p.queue.begin(), p.queue.end());
    p.queue.clear();
    if (p.level) texts.push_back(std::move(*p.level));
    p.level.reset();
  }
  std::vector<DeliveredEvent> events;
  for (auto& text : texts) {
    auto message = Json::parse(text);
    events.push_back({message["event"].get<std::string>(), message["payload"]});
  }
  return events;
}

}  // namespace murmel::platform
