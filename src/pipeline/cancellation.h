#pragma once
// Abandoning the dictation in progress: from the "cancel" binding, the tray
// menu, a second launch's flag and the front end's cancel command.
#include "platform/app_state.h"

namespace murmel::pipeline {

// Removes the cancel binding, discards a running recording, resets tray and
// overlay, gives the model its immediate-unload check and tells the
// coordinator. Runs on the caller's thread; never reports a failure.
void cancel_current_operation(platform::AppState& app);

}  // namespace murmel::pipeline
