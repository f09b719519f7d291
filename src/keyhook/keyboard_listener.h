#pragma once
// KeyboardListener: watches the desktop's keyboard and mouse through an
// InputSource on a thread of its own and reports every recognised transition
// as a RawKeyEvent. With a blocking set, key transitions that complete one of
// its hotkeys are swallowed (when the source can swallow at all).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "keyhook/blocking_set.h"
#include "keyhook/channel.h"
#include "keyhook/expected.h"
#include "keyhook/hotkey.h"
#include "keyhook/input_source.h"

namespace tobrin_keys {

struct ListenerOptions {
  // How long create() waits for the listener thread to install its hooks.
  std::chrono::milliseconds install_timeout{5000};
  // How long one pass of the pump waits for input; bounds the time
  // destruction waits for the thread.
  std::chrono::milliseconds pump_interval{10};
  // Tells this program's own synthetic input from everyone else's, so that
  // keys the program sends itself (a paste's Ctrl+V) can never press or
  // release one of its hotkeys. Asked on the listener thread, once for each
  // keyboard record that carries the injected flag, recognised key or not,
  // before anything else is done with it; typed input is never offered.
  // True: the transition is passed on to the focused application untouched
  // (never swallowed), is not reported, and leaves the held modifiers as
  // they were. Other programs' synthetic input (false) is handled like typed
  // input. It sits in the path of every synthetic key: it must return at
  // once, must not throw and must not call back into the listener. Empty: nothing is
  // skipped. Mouse records are never offered.
  std::function<bool(const KeyboardRecord&)> is_own_input;
};

class KeyboardListener {
 public:
  // Starts the listener thread and waits until its hooks are installed.
  // A hook that cannot be installed gives "Failed to install keyboard hook: {}"
  // or "Failed to install mouse hook: {}" (also written to standard error).
  // No answer within the install time-out gives a time-out error at the
  // deadline, whatever the thread is waiting for (a display server that
  // accepted the connection and never answers): the thread is told to stop
  // and left to end on its own, removing any hooks it installs late.
  static Expected<KeyboardListener, std::string> create(std::shared_ptr<InputSource> source,
                                                        std::shared_ptr<BlockingSet> blocking = nullptr,
                                                        ListenerOptions options = {});

  KeyboardListener(KeyboardListener&&) noexcept = default;
  KeyboardListener& operator=(KeyboardListener&&) noexcept = default;
  // Stops the thread (it notices within the pump interval) and joins it.
  ~KeyboardListener() = default;

  std::optional<RawKeyEvent> try_recv() { return events_.try_recv(); }
  RecvResult<RawKeyEvent> recv_until(std::chrono::steady_clock::time_point deadline) {
    return events_.recv_until(deadline);
  }

  // False when swallowed input still reaches the focused application.
  bool can_swallow() const { return can_swallow_; }

 private:
  KeyboardListener(Receiver<RawKeyEvent> events, bool can_swallow, std::jthread thread)
      : events_(std::move(events)), can_swallow_(can_swallow), thread_(std::move(thread)) {}

  Receiver<RawKeyEvent> events_;
  bool can_swallow_ = false;
  std::jthread thread_;  // last: joined before the receiver goes
};

}  // namespace tobrin_keys
