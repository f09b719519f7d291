/*
 * Records every emitted event together with its target window and payload, delivers broadcasts to
 * the listeners registered for the same name, and wakes wait_for. Listeners are kept in a map
 * keyed by id, so they are called in the order they registered. The scripted failure changes only
 * the returned status: the event is still recorded and delivered.
 */
#include "platform/fake/recording_events.h"

namespace murmel::platform::fake {

util::Status RecordingEvents::emit(std::string_view event, const EventPayload& payload) {
  // An empty window name marks a broadcast.
  return emit_to("", event, payload);
}

util::Status RecordingEvents::emit_to(std::string_view window, std::string_view event, const EventPayload& payload) {
  std::vector<Listener> targets;
  std::optional<std::string> fail;
  {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(window), std::string(event), payload});
    // Only broadcasts reach listeners; an event aimed at a window is recorded but not delivered.
    if (window.empty())
      for (auto& [id, entry] : listeners_)
        if (entry.first == event) targets.push_back(entry.second);
    fail = fail_;
  }
  changed_.notify_all();
  // Listeners are called on copies taken outside the lock, so one may listen, unlisten or emit
  // again; a listener removed in the meantime still gets this event.
  for (auto& listener : targets) listener(payload);
  if (fail) return util::fail(*fail);
  return {};
}

Events::ListenerId RecordingEvents::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  // Ids only increase, so an id is never reused after unlisten.
  ListenerId id = next_id_++;
  listeners_.emplace(id, std::make_pair(std::move(event), std::move(listener)));
  return id;
}

void RecordingEvents::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

std::vector<EmittedEvent> RecordingEvents::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<std::string> RecordingEvents::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& e : emitted_) out.push_back(e.event);
  return out;
}

std::vector<EventPayload> RecordingEvents::payloads(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<EventPayload> out;
  for (auto& e : emitted_)
    if (e.event == event) out.push_back(e.payload);
  return out;
}

// Copies every matching payload just to count them.
std::size_t RecordingEvents::count(std::string_view event) const { return payloads(event).size(); }

void RecordingEvents::clear() {
  std::lock_guard lock(mutex_);
  // Clears the records only; listeners and the scripted failure stay.
  emitted_.clear();
}

std::optional<EventPayload> RecordingEvents::wait_for(std::string_view event, std::size_t n,
                                                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<EventPayload> found;
  // Waits for the n-th matching event, counting from 1, and returns empty on timeout. With n zero,
  // ++seen never equals n, so the call always waits out the timeout.
  changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (auto& e : emitted_)
      if (e.event == event && ++seen == n) {
        found = e.payload;
        return true;
      }
    return false;
  });
  return found;
}

void RecordingEvents::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fail_ = std::move(error);
}

}  // namespace murmel::platform::fake
