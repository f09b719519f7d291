#pragma once
// RecordingEvents: an Events that keeps every emission in order, can be told
// to fail, and lets a test wait for an event emitted by another thread.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/events.h"

namespace murmel::platform::fake {

struct EmittedEvent {
  std::string window;  // empty: to all windows
  std::string event;
  EventPayload payload;
};

class RecordingEvents final : public Events {
 public:
  util::Status emit(std::string_view event, const EventPayload& payload) override;
  util::Status emit_to(std::string_view window, std::string_view event, const EventPayload& payload) override;
  ListenerId listen(std::string event, Listener listener) override;
  void unlisten(ListenerId id) override;

  std::vector<EmittedEvent> emitted() const;
  // Names only, in order (optionally only those of one event).
  std::vector<std::string> names() const;
  std::vector<EventPayload> payloads(std::string_view event) const;
  std::size_t count(std::string_view event) const;
  void clear();

  // Waits (real time) until `event` has been emitted at least `n` times in all;
  // returns the n-th payload.
  std::optional<EventPayload> wait_for(std::string_view event, std::size_t n = 1,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Every emission fails with this text from now on (recorded all the same).
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<EmittedEvent> emitted_;
  std::map<ListenerId, std::pair<std::string, Listener>> listeners_;
  ListenerId next_id_ = 1;
  std::optional<std::string> fail_;
};

}  // namespace murmel::platform::fake
