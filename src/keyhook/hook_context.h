#pragma once
// HookContext: the hook procedures of one listener thread. Translates each
// recognised transition into a RawKeyEvent, keeps the held modifiers and
// decides whether the input is swallowed (it completes a blocked hotkey).
#include <functional>
#include <memory>

#include "keyhook/blocking_set.h"
#include "keyhook/channel.h"
#include "keyhook/hotkey.h"
#include "keyhook/input_source.h"

namespace tobrin_keys {

class HookContext final : public HookProcedures {
 public:
  // `blocking` may be null: nothing is ever swallowed. `is_own_input` may be
  // empty: see ListenerOptions::is_own_input.
  HookContext(Sender<RawKeyEvent> sender, std::shared_ptr<BlockingSet> blocking,
              std::function<bool(const KeyboardRecord&)> is_own_input = {});

  HookVerdict keyboard_hook_proc(KeyMessage message, const KeyboardRecord& record) override;
  HookVerdict mouse_hook_proc(MouseMessage message, const MouseRecord& record) override;

 private:
  Sender<RawKeyEvent> sender_;
  std::shared_ptr<BlockingSet> blocking_;
  std::function<bool(const KeyboardRecord&)> is_own_input_;
  Modifiers held_;  // keys already down when the context was made do not count
};

}  // namespace tobrin_keys
