/*
 * create builds a shared blocking set, the listener over the input source, a poison-aware registry
 * and an event channel, then starts a jthread that runs the matcher loop. The loop turns each raw
 * event into HotkeyEvents with match_raw_event under the registry lock. register_hotkey and
 * unregister change the registry on the owner's thread and mirror each change into the blocking
 * set, taking the registry lock first.
 */
#include "keyhook/hotkey_manager.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <vector>

namespace tobrin_keys {
namespace {

// Ends on a stop request, a closed listener, a send that fails once the receiving side is gone, or
// an exception.
void manager_thread_loop(std::stop_token stop, KeyboardListener listener, Sender<HotkeyEvent> sender,
                         std::shared_ptr<Guarded<HotkeyRegistry>> registry, std::chrono::milliseconds interval) {
  std::vector<HotkeyEvent> events;
  try {
    while (!stop.stop_requested()) {
      // Each wait lasts at most interval, so a stop request is noticed within about one interval.
      auto received = listener.recv_until(std::chrono::steady_clock::now() + interval);
      if (received.status == RecvStatus::Timeout) continue;
      if (received.status == RecvStatus::Closed) return;  // the listener thread has ended
      auto locked = registry->lock();
      if (!locked) continue;  // poisoned: the event is dropped
      events.clear();
      match_raw_event(**locked, *received.value, events);
      // Sent under the lock so that events keep the order of the raw events.
      for (const auto& event : events) {
        if (!sender.send(event)) return;
      }
    }
  } catch (const std::exception& e) {
    // An exception under the registry lock has poisoned it; the owner's
    // calls then report that.
    spdlog::error("Hotkey matcher stopped: {}", e.what());
  }
}

}  // namespace

Expected<HotkeyManager, std::string> HotkeyManager::create(std::shared_ptr<InputSource> source,
                                                           ManagerOptions options) {
  auto blocking = std::make_shared<BlockingSet>();
  auto listener = KeyboardListener::create(std::move(source), blocking, options.listener);
  if (!listener) return unexpected(listener.error());
  // Read before the listener is moved into the thread.
  bool can_swallow = listener->can_swallow();
  auto registry = std::make_shared<Guarded<HotkeyRegistry>>();
  auto [sender, receiver] = make_channel<HotkeyEvent>();
  // jthread passes its own stop_token as the first argument, which the destructor's stop request
  // reaches.
  std::jthread thread(manager_thread_loop, std::move(listener).value(), std::move(sender), registry,
                      options.receive_interval);
  return HotkeyManager(std::move(receiver), std::move(registry), std::move(blocking), can_swallow, std::move(thread));
}

Expected<HotkeyId, HotkeyError> HotkeyManager::register_hotkey(const Hotkey& hotkey) {
  auto registry = registry_->lock();
  if (!registry) return unexpected(HotkeyError::mutex_poisoned());
  HotkeyRegistry& r = **registry;
  // Compares the whole Hotkey, so equal modifier bits and an equal key count as a duplicate.
  for (const auto& [id, existing] : r.hotkeys) {
    if (existing == hotkey) {
      return unexpected(
          HotkeyError::already_registered(hotkey_display(hotkey) + " (id: " + hotkey_id_debug(id) + ")"));
    }
  }
  // Post-increment, so the first id is 0.
  HotkeyId id{r.next_id++};  // wraps at 2^32
  r.hotkeys.emplace(id, hotkey);
  // Registry lock before the blocking-set lock, as everywhere.
  if (auto set = blocking_->lock()) (*set)->insert(hotkey);
  return id;
}

Expected<void, HotkeyError> HotkeyManager::unregister(HotkeyId id) {
  auto registry = registry_->lock();
  if (!registry) return unexpected(HotkeyError::mutex_poisoned());
  HotkeyRegistry& r = **registry;
  auto it = r.hotkeys.find(id);
  if (it == r.hotkeys.end()) return unexpected(HotkeyError::not_found(id));
  // Copied before erase because the iterator becomes invalid.
  Hotkey removed = it->second;
  r.hotkeys.erase(it);
  // If the blocking set is poisoned, the set is left unchanged while the registry change still
  // succeeds.
  if (auto set = blocking_->lock()) (*set)->erase(removed);
  return {};
}

}  // namespace tobrin_keys
