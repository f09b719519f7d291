/*
 * Keeps, per page, the set of subscription ids for each event name and answers the page's listen
 * and unlisten calls. An event stays wanted while at least one id for it remains. Ids come from
 * one counter shared by all events and starting at 1, which clear does not reset, so ids stay
 * unique across documents.
 */
#include "platform/event_subscriptions.h"

namespace murmel::platform {

long EventSubscriptions::listen(std::string event) {
  std::lock_guard lock(mutex_);
  long id = next_id_++;
  by_event_[std::move(event)].insert(id);
  return id;
}

void EventSubscriptions::unlisten(std::string_view event, long id) {
  std::lock_guard lock(mutex_);
  auto it = by_event_.find(event);
  if (it == by_event_.end()) return;
  it->second.erase(id);
  // Dropping the emptied entry is what makes wants turn false; an unknown event or id is ignored.
  if (it->second.empty()) by_event_.erase(it);
}

bool EventSubscriptions::wants(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return by_event_.find(event) != by_event_.end();
}

void EventSubscriptions::clear() {
  std::lock_guard lock(mutex_);
  by_event_.clear();
}

bool handle_subscription_call(EventSubscriptions& subscriptions, const BridgeCall& call, const SettleOnce& settle) {
  using Json = nlohmann::ordered_json;
  const bool listen = call.command == "plugin:event|listen";
  if (!listen && call.command != "plugin:event|unlisten") return false;
  auto event = call.args.find("event");
  // A missing, non-string or empty event name settles the call as failed but still reports it as
  // handled.
  if (event == call.args.end() || !event->is_string() || event->get<std::string>().empty()) {
    settle(false, Json("invalid args `event` for command `" + call.command + "`: an event name is required"));
    return true;
  }
  if (listen) {
    settle(true, Json(subscriptions.listen(event->get<std::string>())));
    return true;
  }
  auto id = call.args.find("id");
  if (id == call.args.end() || !id->is_number_integer()) {
    settle(false, Json("invalid args `id` for command `" + call.command + "`: a subscription id is required"));
    return true;
  }
  // An id not registered under this event changes nothing and still answers null.
  subscriptions.unlisten(event->get<std::string>(), id->get<long>());
  settle(true, Json(nullptr));
  return true;
}

}  // namespace murmel::platform
