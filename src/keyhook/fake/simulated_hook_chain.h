#pragma once
// SimulatedHookChain: a test double of the system's low-level hook chain.
//
// Every listener that installs on it adds its hooks at the front: input goes
// to the newest hook first, each hook is called on its own listener thread
// (the injecting thread waits for its verdict, at most the hook time-out,
// after which the system passes the input on), and a swallowed input goes no
// further. Input no hook swallowed is what the focused application receives.
// Key messages and flags follow the system's rules (system keys while Alt is
// down, extended keys, the up flag).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "keyhook/input_source.h"
#include "keyhook/system_keyboard_state.h"

namespace tobrin_keys::fake {

struct KeyInput {
  std::uint16_t vk = 0;
  bool down = true;
  bool extended = false;  // on top of the keys that are always extended (arrows, right Ctrl, ...)
  bool injected = false;  // synthetic input, as sent by an input simulator
  std::uint32_t scan_code = 0;
  std::uintptr_t extra_info = 0;
};

// One input that reached the focused application.
struct AppInput {
  bool is_key = true;
  KeyMessage key_message = KeyMessage::KeyDown;
  KeyboardRecord key;
  MouseMessage mouse_message = MouseMessage::Move;
  MouseRecord mouse;

  // "down 0x20", "up 0xA2", "sysdown 0x41", "mouse 0x201".
  std::string describe() const;
};

struct InjectOutcome {
  bool swallowed = false;
  std::size_t hooks_called = 0;  // hooks that answered in time, newest first
};

class SimulatedHookChain : public InputSource {
 public:
  struct Options {
    // Windows gives up on a hook that does not answer in time.
    std::chrono::milliseconds hook_timeout{1000};
  };

  SimulatedHookChain() : SimulatedHookChain(Options{}) {}
  explicit SimulatedHookChain(Options options);
  ~SimulatedHookChain() override;

  // InputSource
  std::variant<std::unique_ptr<HookSession>, InstallFailure> install(HookProcedures& procedures) override;
  bool can_swallow() const override { return true; }
  Availability availability() const override { return {}; }

  // Control: the next install fails at `hook` with `error` (a mouse failure
  // installs the keyboard hook first and removes it again).
  void fail_next_install(HookKind hook, std::string error);
  // The next install blocks until release_install().
  void hang_next_install();
  void release_install();

  // Ends the pump of every hook installed now (as a quit message would).
  void post_quit();

  std::size_t hook_count() const;
  std::size_t installs() const;  // keyboard hooks ever installed
  std::size_t removals() const;  // keyboard hooks ever removed

  // System side: one input through the chain. Blocks until the hooks decided.
  InjectOutcome key(KeyInput input);
  InjectOutcome key_down(std::uint16_t vk, bool extended = false) { return key({vk, true, extended}); }
  InjectOutcome key_up(std::uint16_t vk, bool extended = false) { return key({vk, false, extended}); }
  // `x_button` is the X button number (1 or 2) for the X messages.
  InjectOutcome mouse(MouseMessage message, std::uint16_t x_button = 0, bool injected = false);

  // The time field of the records that follow, in milliseconds.
  void set_time(std::uint32_t ms);

  std::vector<AppInput> application_input() const;
  std::vector<std::string> application_log() const;  // describe() of each
  void clear_application_input();

 private:
  struct Hook;
  class Session;
  struct Input;

  InjectOutcome deliver(const Input& input);
  void remove(const std::shared_ptr<Hook>& hook);

  Options options_;
  std::mutex inject_mutex_;  // the system handles one input at a time
  SystemKeyboardState keyboard_;  // guarded by inject_mutex_
  mutable std::mutex mutex_;
  std::condition_variable install_released_;
  std::deque<std::shared_ptr<Hook>> hooks_;  // newest first
  std::optional<InstallFailure> next_failure_;
  bool hang_next_ = false;
  bool hanging_ = false;
  std::size_t installs_ = 0;
  std::size_t removals_ = 0;
  std::uint32_t time_ = 0;
  std::vector<AppInput> app_input_;
};

}  // namespace tobrin_keys::fake
