#pragma once
// The body of the keyboard-hook back-end's manager thread.
#include <future>
#include <memory>

#include "keyhook/channel.h"
#include "keyhook/input_source.h"
#include "platform/app_state.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/result.h"

namespace murmel::shortcuts {

// Creates the HotkeyManager on `source` and reports the outcome through
// `started` (an install failure ends the thread at once). Then drains
// hotkey events into handle_shortcut_event and serves commands, waiting at
// most 10 ms for one, until Shutdown or until the sending end is gone.
// `app` is not owned and must outlive the thread.
void tobrin_keys_manager_loop(platform::AppState& app, tobrin_keys::Receiver<ManagerCommand> commands,
                              std::shared_ptr<tobrin_keys::InputSource> source, std::promise<util::Status> started);

}  // namespace murmel::shortcuts
