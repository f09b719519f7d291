#pragma once
// HotkeyManager: the registered hotkeys and a matcher thread that reads a
// KeyboardListener's raw transitions and delivers one HotkeyEvent for each
// press and release of a registered hotkey. Every registered hotkey is also
// in the listener's blocking set, so the keys that complete it are swallowed
// where the input source can swallow. Owned and used by one thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "keyhook/blocking_set.h"
#include "keyhook/channel.h"
#include "keyhook/expected.h"
#include "keyhook/guarded.h"
#include "keyhook/hotkey.h"
#include "keyhook/hotkey_error.h"
#include "keyhook/hotkey_registry.h"
#include "keyhook/input_source.h"
#include "keyhook/keyboard_listener.h"

namespace tobrin_keys {

struct ManagerOptions {
  // The listener's options, its install time-out and is_own_input included:
  // input that is_own_input claims never reaches the matcher, so the
  // program's own synthetic keys press no registered hotkey and are never
  // swallowed, while other programs' synthetic keys still do.
  ListenerOptions listener;
  // How long one wait for a raw event lasts; bounds the time destruction
  // waits for the matcher thread.
  std::chrono::milliseconds receive_interval{100};
};

class HotkeyManager {
 public:
  // Creates the listener (its install errors are returned) and starts the
  // matcher thread.
  static Expected<HotkeyManager, std::string> create(std::shared_ptr<InputSource> source, ManagerOptions options = {});

  HotkeyManager(HotkeyManager&&) noexcept = default;
  HotkeyManager& operator=(HotkeyManager&&) noexcept = default;
  // Stops the matcher thread and joins it; that stops and joins the listener.
  // A hotkey held at that moment gets no Released event.
  ~HotkeyManager() = default;

  // AlreadyRegistered for the same modifier bits and key; ids count up from 0.
  Expected<HotkeyId, HotkeyError> register_hotkey(const Hotkey& hotkey);
  // HotkeyNotFound for an id that is not registered. A hotkey removed while
  // pressed never gets its Released event.
  Expected<void, HotkeyError> unregister(HotkeyId id);

  // The next event without waiting; nothing once the matcher thread has ended
  // and the queue is empty.
  std::optional<HotkeyEvent> try_recv() { return events_.try_recv(); }

  // False when registered hotkeys still reach the focused application.
  bool can_swallow() const { return can_swallow_; }

 private:
  HotkeyManager(Receiver<HotkeyEvent> events, std::shared_ptr<Guarded<HotkeyRegistry>> registry,
                std::shared_ptr<BlockingSet> blocking, bool can_swallow, std::jthread thread)
      : events_(std::move(events)),
        registry_(std::move(registry)),
        blocking_(std::move(blocking)),
        can_swallow_(can_swallow),
        thread_(std::move(thread)) {}

  Receiver<HotkeyEvent> events_;
  std::shared_ptr<Guarded<HotkeyRegistry>> registry_;
  std::shared_ptr<BlockingSet> blocking_;
  bool can_swallow_ = false;
  std::jthread thread_;  // last: joined first
};

}  // namespace tobrin_keys
