#include "commands/bridge_dispatch.h"

#include <mutex>
#include <optional>

namespace murmel::commands {
namespace {

// Holds back an answer given before the handler said whether it handled the
// call: a name nobody handles drops its invocation, and that drop must not
// reach the page in place of "Command {} not found".
struct Gate {
  std::mutex mutex;
  bool decided = false;
  bool handled = false;
  std::optional<std::pair<bool, Json>> early;
  platform::BridgeSettle settle;
};

}  // namespace

platform::BridgeDispatch bridge_dispatch(CommandHandler handler) {
  return [handler = std::move(handler)](platform::BridgeCall call, platform::BridgeSettle settle) {
    auto gate = std::make_shared<Gate>();
    gate->settle = std::move(settle);
    Invocation invocation;
    invocation.command = call.command;
    invocation.payload = Args(std::move(call.args));
    invocation.window = std::move(call.window);
    invocation.reply = Reply(
        [gate](bool ok, Json value) {
          {
            std::lock_guard lock(gate->mutex);
            if (!gate->decided) {
              gate->early.emplace(ok, std::move(value));
              return;
            }
            if (!gate->handled) return;
          }
          gate->settle(ok, std::move(value));
        },
        call.command);
    bool handled = handler(std::move(invocation));
    std::optional<std::pair<bool, Json>> early;
    {
      std::lock_guard lock(gate->mutex);
      gate->decided = true;
      gate->handled = handled;
      early = std::move(gate->early);
    }
    if (handled && early) gate->settle(early->first, std::move(early->second));
    return handled;
  };
}

}  // namespace murmel::commands
