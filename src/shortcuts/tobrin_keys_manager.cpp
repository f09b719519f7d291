#include "shortcuts/tobrin_keys_manager.h"

#include <memory>
#include <unordered_map>

#include "keyhook/hotkey_manager.h"
#include "keyhook/hotkey_parser.h"
#include "shortcuts/log_targets.h"
#include "shortcuts/shortcut_handler.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

using tobrin_keys::HotkeyId;

constexpr auto kCommandWait = std::chrono::milliseconds(10);

struct BoundHotkey {
  std::string binding_id;
  std::string hotkey_text;  // as received in Register: what the handler is given
};

class ManagerThread {
 public:
  ManagerThread(platform::AppState& app, tobrin_keys::HotkeyManager manager)
      : app_(app), manager_(std::move(manager)) {}

  void drain_events() {
    while (auto event = manager_.try_recv()) {
      auto it = hotkey_bindings_.find(event->id);
      if (it == hotkey_bindings_.end()) continue;
      const bool pressed = event->state == tobrin_keys::KeyState::Pressed;
      log::debug(kTobrinKeysLogTarget, "tobrin-keys event: binding={}, hotkey={}, state={}", it->second.binding_id,
                 it->second.hotkey_text, tobrin_keys::key_state_name(event->state));
      // Copies: the handler may run long, and nothing may change the maps under it anyway.
      BoundHotkey bound = it->second;
      handle_shortcut_event(app_, bound.binding_id, bound.hotkey_text, pressed);
    }
  }

  util::Status on_register(const std::string& binding_id, const std::string& hotkey_text) {
    auto hotkey = tobrin_keys::parse_hotkey(hotkey_text);
    if (!hotkey)
      return util::fail("Failed to parse hotkey '" + hotkey_text + "': " + tobrin_keys::hotkey_error_display(hotkey.error()));
    auto id = manager_.register_hotkey(hotkey.value());
    if (!id) return util::fail("Failed to register hotkey: " + tobrin_keys::hotkey_error_display(id.error()));

    // The binding's earlier hotkey goes once the new one holds, so a binding
    // never answers to two combinations.
    if (auto earlier = binding_hotkey_ids_.find(binding_id); earlier != binding_hotkey_ids_.end()) {
      if (manager_.unregister(earlier->second)) hotkey_bindings_.erase(earlier->second);
    }
    binding_hotkey_ids_[binding_id] = id.value();
    hotkey_bindings_[id.value()] = BoundHotkey{binding_id, hotkey_text};
    log::debug(kTobrinKeysLogTarget, "Registered tobrin-keys shortcut: {} -> {}", binding_id,
               tobrin_keys::hotkey_debug(hotkey.value()));
    return {};
  }

  util::Status on_unregister(const std::string& binding_id) {
    auto it = binding_hotkey_ids_.find(binding_id);
    if (it == binding_hotkey_ids_.end()) return {};
    HotkeyId id = it->second;
    binding_hotkey_ids_.erase(it);
    if (auto removed = manager_.unregister(id); !removed)
      return util::fail("Failed to unregister hotkey: " + tobrin_keys::hotkey_error_display(removed.error()));
    hotkey_bindings_.erase(id);
    log::debug(kTobrinKeysLogTarget, "Unregistered tobrin-keys shortcut: {}", binding_id);
    return {};
  }

 private:
  platform::AppState& app_;
  tobrin_keys::HotkeyManager manager_;
  std::unordered_map<std::string, HotkeyId> binding_hotkey_ids_;
  std::unordered_map<HotkeyId, BoundHotkey> hotkey_bindings_;
};

// Whether the manager may handle this request: not when its requester gave up.
bool take(const ManagerReply& reply) {
  int expected = kPending;
  return reply.claim->compare_exchange_strong(expected, kTaken);
}

}  // namespace

void tobrin_keys_manager_loop(platform::AppState& app, tobrin_keys::Receiver<ManagerCommand> commands,
                              std::shared_ptr<tobrin_keys::InputSource> source, std::promise<util::Status> started) {
  log::info(kTobrinKeysLogTarget, "tobrin-keys manager thread started");
  // The shell may register options (e.g. how to tell the program's own
  // synthetic keys); the package's defaults otherwise.
  auto options = app.try_get<tobrin_keys::ManagerOptions>();
  auto created = tobrin_keys::HotkeyManager::create(std::move(source), options ? *options : tobrin_keys::ManagerOptions{});
  if (!created) {
    log::info(kTobrinKeysLogTarget, "tobrin-keys manager thread stopped");
    started.set_value(util::fail(created.error()));
    return;
  }
  auto manager = std::make_unique<ManagerThread>(app, std::move(created).value());
  started.set_value({});

  while (true) {
    manager->drain_events();
    auto received = commands.recv_until(std::chrono::steady_clock::now() + kCommandWait);
    if (received.status == tobrin_keys::RecvStatus::Timeout) continue;
    if (received.status == tobrin_keys::RecvStatus::Closed) {
      log::info(kTobrinKeysLogTarget, "Command channel disconnected, shutting down");
      break;
    }
    auto& command = *received.value;
    if (std::holds_alternative<ShutdownCommand>(command)) {
      log::info(kTobrinKeysLogTarget, "tobrin-keys manager thread shutting down");
      break;
    }
    if (auto* reg = std::get_if<RegisterCommand>(&command)) {
      if (take(reg->response)) (void)reg->response.sender.send(manager->on_register(reg->binding_id, reg->hotkey_text));
    } else if (auto* unreg = std::get_if<UnregisterCommand>(&command)) {
      if (take(unreg->response)) (void)unreg->response.sender.send(manager->on_unregister(unreg->binding_id));
    }
  }
  log::info(kTobrinKeysLogTarget, "tobrin-keys manager thread stopped");
  manager.reset();  // stops the matcher and listener threads
  // `commands` goes last: requests still queued get no answer, their
  // requesters "Failed to receive … response".
}

}  // namespace murmel::shortcuts
