/*
 * Delivers events to native listeners and, through a delivery function installed later, to the
 * front end. emit copies the matching listeners and the delivery under one mutex, then calls them
 * unlocked; emit_to reaches only the front end. Listener ids come from a counter starting at 1,
 * and the map calls listeners in registration order.
 */
#include "platform/event_hub.h"

#include <vector>

namespace murmel::platform {

util::Status EventHub::emit(std::string_view event, const EventPayload& payload) {
  std::vector<Listener> targets;
  Delivery delivery;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : listeners_)
      if (entry.event == event) targets.push_back(entry.listener);
    delivery = delivery_;
  }
  // Called outside the lock, so a listener may emit or unlisten itself.
  for (auto& listener : targets) listener(payload);
  // With no delivery installed, native listeners still run and the call succeeds; otherwise the
  // front end's status is returned, with an empty window meaning every window.
  if (delivery) return delivery("", event, payload);
  return {};
}

util::Status EventHub::emit_to(std::string_view window, std::string_view event, const EventPayload& payload) {
  Delivery delivery;
  {
    std::lock_guard lock(mutex_);
    delivery = delivery_;
  }
  if (delivery) return delivery(window, event, payload);
  return {};
}

Events::ListenerId EventHub::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_id_++;
  listeners_.emplace(id, Entry{std::move(event), std::move(listener)});
  return id;
}

void EventHub::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void EventHub::set_delivery(Delivery delivery) {
  std::lock_guard lock(mutex_);
  delivery_ = std::move(delivery);
}

}  // namespace murmel::platform
