#pragma once
// The one way out of the program, for quit and restart alike: a running
// dictation is cancelled (so a muted output is unmuted), the settings and the
// log reach the disk, the clipboard goes to a clipboard manager where one
// runs, then the main loop ends and the process leaves without running
// static destructors while worker threads still live.
#include "platform/app_state.h"

namespace murmel::app {

// Ends the program with `code`. Any thread; returns at once, the work runs
// on the main thread. A second request while one runs is ignored.
void request_quit(platform::AppState& app, int code);

// The same path, then the executable runs anew with its original arguments.
void request_restart(platform::AppState& app);

}  // namespace murmel::app
