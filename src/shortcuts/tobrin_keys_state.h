#pragma once
// The keyboard-hook back-end: one manager thread owns the package's
// HotkeyManager, maps binding ids to its hotkey ids, turns every hotkey
// press and release into handle_shortcut_event on itself, and serves
// register and unregister requests sent over its command channel.
// TobrinKeysState is the shared handle to that thread, registered once in
// the app state.
//
// Requests wait for the manager's answer at most kRequestTimeout; a request
// made on the manager thread itself fails at once, since it would wait for
// itself.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "keyhook/channel.h"
#include "keyhook/keyboard_listener.h"
#include "platform/app_state.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::shortcuts {

inline constexpr std::chrono::seconds kRequestTimeout{5};

// A request's one-shot answer; the requester may give up waiting, and a
// request it gave up on is skipped when the manager reaches it.
struct ManagerReply {
  tobrin_keys::Sender<util::Status> sender;
  std::shared_ptr<std::atomic<int>> claim;  // kPending, kTaken (by the manager), kAbandoned
};

inline constexpr int kPending = 0;
inline constexpr int kTaken = 1;
inline constexpr int kAbandoned = 2;

struct RegisterCommand {
  std::string binding_id;
  std::string hotkey_text;  // the binding's current_binding
  ManagerReply response;
};
struct UnregisterCommand {
  std::string binding_id;
  ManagerReply response;
};
struct ShutdownCommand {};
using ManagerCommand = std::variant<RegisterCommand, UnregisterCommand, ShutdownCommand>;

class TobrinKeysState {
 public:
  TobrinKeysState(tobrin_keys::Sender<ManagerCommand> sender, std::jthread manager_thread);
  // The teardown: capture off, Shutdown sent, the manager thread joined.
  ~TobrinKeysState();
  TobrinKeysState(const TobrinKeysState&) = delete;
  TobrinKeysState& operator=(const TobrinKeysState&) = delete;

  std::mutex command_sender_mutex;
  tobrin_keys::Sender<ManagerCommand> command_sender;
  std::mutex manager_thread_mutex;
  std::jthread manager_thread;
  std::thread::id manager_thread_id;  // fixed at creation

  // Key-capture mode.
  std::mutex recording_listener_mutex;
  std::optional<tobrin_keys::KeyboardListener> recording_listener;
  std::mutex recording_binding_id_mutex;
  std::optional<std::string> recording_binding_id;
  std::atomic<bool> recording_active{false};
  std::shared_ptr<std::atomic<bool>> recording_running = std::make_shared<std::atomic<bool>>(false);

  void teardown();
};

// Starts the back-end: the manager thread creates the HotkeyManager on the
// InputSource registered in the app state (the install is waited for, within
// a bound, and its error returned with no state registered); then the stored
// binding of every default id except "cancel" is registered, and the state
// is registered in the app state. A state already registered stays; the new
// one is torn down.
util::Status init_tobrin_keys_shortcuts(platform::AppState& app);

util::Status send_register_command(TobrinKeysState& state, const settings::ShortcutBinding& binding);
util::Status send_unregister_command(TobrinKeysState& state, const std::string& binding_id);
util::Status unregister_tobrin_keys_shortcut(platform::AppState& app, settings::ShortcutBinding binding);

// The cancel binding while a recording runs. Block until the manager
// answered; the pipeline calls them off the shortcut threads.
void register_cancel_shortcut_tobrin(platform::AppState& app);
void unregister_cancel_shortcut_tobrin(platform::AppState& app);

}  // namespace murmel::shortcuts
