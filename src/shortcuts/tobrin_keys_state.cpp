/*
 * Starts and stops the keyboard-hook back-end's manager thread and carries requests to it. Init
 * launches the thread, waits for its HotkeyManager to install, then builds the shared
 * TobrinKeysState and registers bindings. Every request goes through exchange, which sends a
 * command carrying a one-shot reply channel and a claim flag, then waits. The claim lets a
 * requester that timed out agree with the manager on whether the request will still be served.
 */
#include "shortcuts/tobrin_keys_state.h"

#include <future>

#include "keyhook/input_source.h"
#include "platform/store.h"
#include "settings/settings_store.h"
#include "shortcuts/log_targets.h"
#include "shortcuts/tobrin_keys_manager.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

// HotkeyManager::create is bounded by the listener's install time-out; this
// bound only guards against a manager thread that never answers at all.
constexpr auto kStartTimeout = std::chrono::seconds(15);

// These are the three failure texts for one request kind, so exchange serves both register and
// unregister.
struct RequestTexts {
  const char* same_thread;
  const char* send_failed;
  const char* receive_failed;
};

constexpr RequestTexts kRegisterTexts{"Cannot send register command from the tobrin-keys manager thread",
                                      "Failed to send register command", "Failed to receive register response"};
constexpr RequestTexts kUnregisterTexts{"Cannot send unregister command from the tobrin-keys manager thread",
                                        "Failed to send unregister command", "Failed to receive unregister response"};

template <class MakeCommand>
util::Status exchange(TobrinKeysState& state, const RequestTexts& texts, MakeCommand make_command) {
  if (std::this_thread::get_id() == state.manager_thread_id) return util::fail(texts.same_thread);
  // Each request gets a fresh reply channel, so a late answer to an abandoned request can never be
  // read as another request's answer.
  auto [reply_sender, reply] = tobrin_keys::make_channel<util::Status>();
  auto claim = std::make_shared<std::atomic<int>>(kPending);
  {
    std::lock_guard lock(state.command_sender_mutex);
    if (!state.command_sender.send(make_command(ManagerReply{std::move(reply_sender), claim})))
      return util::fail(texts.send_failed);
  }
  // On time-out, the switch from kPending to kAbandoned succeeds only if the manager has not yet
  // taken the request, and the manager then skips it. If the switch fails, the manager already
  // holds the request, so the answer is awaited once more. The total wait can therefore reach
  // twice kRequestTimeout, 10 s.
  auto answer = reply.recv_for(kRequestTimeout);
  if (answer.status == tobrin_keys::RecvStatus::Timeout) {
    int expected = kPending;
    if (claim->compare_exchange_strong(expected, kAbandoned)) return util::fail(texts.receive_failed);
    // The manager is handling it right now: its answer follows shortly.
    answer = reply.recv_for(kRequestTimeout);
  }
  // Any status other than Value, such as the channel closing without an answer, counts as a
  // receive failure.
  if (answer.status != tobrin_keys::RecvStatus::Value) return util::fail(texts.receive_failed);
  return std::move(*answer.value);
}

std::optional<settings::ShortcutBinding> stored_cancel_binding(platform::AppState& app) {
  auto bindings = settings::get_settings(*app.require<platform::Store>()).bindings;
  auto it = bindings.find(std::string(kCancelBinding));
  if (it == bindings.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// manager_thread_id is declared after manager_thread, so it is read from the thread after the
// move.
TobrinKeysState::TobrinKeysState(tobrin_keys::Sender<ManagerCommand> sender, std::jthread thread)
    : command_sender(std::move(sender)), manager_thread(std::move(thread)), manager_thread_id(manager_thread.get_id()) {}

TobrinKeysState::~TobrinKeysState() { teardown(); }

// Runs from the destructor and may also run earlier. The thread is moved out under its mutex, so a
// second run finds an empty jthread and only repeats the Shutdown send, whose failure is ignored.
void TobrinKeysState::teardown() {
  recording_running->store(false);
  recording_active.store(false);
  {
    std::lock_guard lock(command_sender_mutex);
    (void)command_sender.send(ShutdownCommand{});
  }
  std::jthread thread;
  {
    std::lock_guard lock(manager_thread_mutex);
    thread = std::move(manager_thread);
  }
  // Joining from the manager thread itself would wait on itself, so in that case the thread is
  // detached instead.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  if (thread.joinable()) thread.detach();  // the manager thread tearing itself down
  std::lock_guard lock(recording_listener_mutex);
  recording_listener.reset();
}

util::Status send_register_command(TobrinKeysState& state, const settings::ShortcutBinding& binding) {
  return exchange(state, kRegisterTexts, [&](ManagerReply reply) -> ManagerCommand {
    return RegisterCommand{binding.id, binding.current_binding, std::move(reply)};
  });
}

util::Status send_unregister_command(TobrinKeysState& state, const std::string& binding_id) {
  return exchange(state, kUnregisterTexts,
                  [&](ManagerReply reply) -> ManagerCommand { return UnregisterCommand{binding_id, std::move(reply)}; });
}

util::Status unregister_tobrin_keys_shortcut(platform::AppState& app, settings::ShortcutBinding binding) {
  auto state = app.try_get<TobrinKeysState>();
  if (!state) return util::fail("TobrinKeysState not initialized");
  return send_unregister_command(*state, binding.id);
}

util::Status init_tobrin_keys_shortcuts(platform::AppState& app) {
  auto source = app.try_get<tobrin_keys::InputSource>();
  if (!source) return util::fail("No keyboard input source is registered");

  auto [sender, receiver] = tobrin_keys::make_channel<ManagerCommand>();
  std::promise<util::Status> started;
  auto ready = started.get_future();
  std::jthread thread([&app, source, receiver = std::move(receiver), started = std::move(started)]() mutable {
    tobrin_keys_manager_loop(app, std::move(receiver), source, std::move(started));
  });
  // This bound matters only if the thread never sets the promise. On time-out the thread is left
  // running, detached.
  if (ready.wait_for(kStartTimeout) != std::future_status::ready) {
    // Closing the channel ends the thread once its start returns.
    sender.close();
    thread.detach();
    return util::fail("tobrin-keys manager thread did not start");
  }
  if (auto start = ready.get(); !start) {
    // The thread set the promise just before returning, so this join ends quickly.
    thread.join();
    return start;
  }

  auto state = std::make_shared<TobrinKeysState>(std::move(sender), std::move(thread));
  const auto defaults = settings::default_bindings();
  const auto stored = settings::load_or_create_app_settings(*app.require<platform::Store>());
  // Cancel is left for the recording-time calls. A stored binding wins over its default, and a
  // failing binding is logged without stopping the others.
  for (const auto& [id, fallback] : defaults) {
    if (id == kCancelBinding) continue;
    auto it = stored.bindings.find(id);
    const auto& binding = it != stored.bindings.end() ? it->second : fallback;
    if (auto done = send_register_command(*state, binding); !done)
      log::error(kTobrinKeysLogTarget, "Failed to register tobrin-keys shortcut {} during init: {}", id, done.error());
  }
  // A state registered earlier stays; this one's teardown runs as it goes.
  app.manage(std::move(state));
  log::info(kTobrinKeysLogTarget, "tobrin-keys shortcuts initialized");
  return {};
}

void register_cancel_shortcut_tobrin(platform::AppState& app) {
  // Nothing happens when the stored settings hold no cancel binding or the back-end was never
  // started.
  auto binding = stored_cancel_binding(app);
  if (!binding) return;
  auto state = app.try_get<TobrinKeysState>();
  if (!state) return;
  if (auto done = send_register_command(*state, *binding); !done)
    log::error(kTobrinKeysLogTarget, "Failed to register cancel shortcut: {}", done.error());
}

// The stored binding serves only as a presence check. The request carries just the id, and its
// result is discarded.
void unregister_cancel_shortcut_tobrin(platform::AppState& app) {
  auto binding = stored_cancel_binding(app);
  if (!binding) return;
  auto state = app.try_get<TobrinKeysState>();
  if (!state) return;
  (void)send_unregister_command(*state, std::string(kCancelBinding));
}

}  // namespace murmel::shortcuts
