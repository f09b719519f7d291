#include "keyhook/hook_context.h"

#include "keyhook/virtual_key_table.h"

namespace tobrin_keys {

bool is_blocked_hotkey(BlockingSet* blocking, Modifiers held, std::optional<Key> key) {
  if (!blocking) return false;
  auto set = blocking->lock();
  if (!set) return false;
  for (const Hotkey& hotkey : **set) {
    if (hotkey.key == key && modifiers_match(hotkey.modifiers, held)) return true;
  }
  return false;
}

HookContext::HookContext(Sender<RawKeyEvent> sender, std::shared_ptr<BlockingSet> blocking,
                         std::function<bool(const KeyboardRecord&)> is_own_input)
    : sender_(std::move(sender)), blocking_(std::move(blocking)), is_own_input_(std::move(is_own_input)) {}

HookVerdict HookContext::keyboard_hook_proc(KeyMessage message, const KeyboardRecord& record) {
  // Our own keys reach the application as sent and touch no hotkey.
  if (is_own_input_ && (record.flags & kKeyFlagInjected) != 0 && is_own_input_(record)) return HookVerdict::PassOn;
  bool press = message == KeyMessage::KeyDown || message == KeyMessage::SysKeyDown;
  auto meaning = translate_virtual_key(record.vk_code, (record.flags & kKeyFlagExtended) != 0);
  if (!meaning) return HookVerdict::PassOn;

  RawKeyEvent event;
  event.is_key_down = press;
  if (!meaning->key) {
    Modifiers now = press ? held_ | meaning->modifier : held_ & ~meaning->modifier;
    // A repeated press of a modifier already down, or the release of one
    // pressed before the listener started, changes nothing.
    if (now == held_) return HookVerdict::PassOn;
    held_ = now;
    event.modifiers = now;
  } else {
    event.modifiers = held_;
    event.key = meaning->key;
  }
  bool blocked = is_blocked_hotkey(blocking_.get(), event.modifiers, event.key);
  sender_.send(event);  // an owner that has gone only loses the event
  return blocked ? HookVerdict::Swallow : HookVerdict::PassOn;
}

HookVerdict HookContext::mouse_hook_proc(MouseMessage message, const MouseRecord& record) {
  auto meaning = translate_mouse(message, record.mouse_data);
  if (meaning && (meaning->condition == MouseCondition::Always || !held_.empty())) {
    sender_.send(RawKeyEvent{held_, meaning->button, meaning->is_down});
  }
  // Clicks are never swallowed.
  return HookVerdict::PassOn;
}

}  // namespace tobrin_keys
