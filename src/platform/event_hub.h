#pragma once
// EventHub: the production Events. Native listeners are called directly; the
// front end is reached through a delivery function the bridge installs.
#include <map>
#include <mutex>

#include "platform/events.h"

namespace murmel::platform {

class EventHub final : public Events {
 public:
  // window is empty for "all windows".
  using Delivery = std::function<util::Status(std::string_view window, std::string_view event, const EventPayload&)>;

  util::Status emit(std::string_view event, const EventPayload& payload) override;
  util::Status emit_to(std::string_view window, std::string_view event, const EventPayload& payload) override;
  ListenerId listen(std::string event, Listener listener) override;
  void unlisten(ListenerId id) override;

  void set_delivery(Delivery delivery);

 private:
  struct Entry {
    std::string event;
    Listener listener;
  };
  std::mutex mutex_;
  std::map<ListenerId, Entry> listeners_;
  ListenerId next_id_ = 1;
  Delivery delivery_;
};

}  // namespace murmel::platform
