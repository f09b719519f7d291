#pragma once
// The audio paste: after the history task has put a recording on the
// clipboard, Control+V into the focused application, whatever the paste
// method. Runs on the main thread; the history task posts it there.
#include <memory>

#include "platform/app_state.h"
#include "platform/store.h"
#include "util/clock.h"

namespace murmel::pipeline::paste {

// Sleeps `paste_delay_ms`, then sends Control+V under the simulator's lock;
// without a registered simulator it does nothing (and logs nothing) after
// the sleep. Logs "Audio auto-pasted to active window" or
// "Failed to auto-paste audio: {}".
void auto_paste_audio(const platform::AppState& state, platform::Store& settings, util::Clock& clock);

}  // namespace murmel::pipeline::paste
