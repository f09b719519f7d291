#pragma once
// handle_shortcut_event: where a press or release of a registered binding
// becomes an action. Both back-ends call it on their own threads.
#include <string>

#include "platform/app_state.h"

namespace murmel::shortcuts {

// Reads the settings on every call. "transcribe" goes to the coordinator
// with `push_to_talk`; "cancel" starts the cancel action on a press while a
// recording runs; any other id calls its action's start (press) or stop
// (release). Never fails; problems are logged.
void handle_shortcut_event(platform::AppState& app, const std::string& binding_id, const std::string& hotkey_string,
                           bool is_pressed);

}  // namespace murmel::shortcuts
