#include "app/app_second_launch.h"

#include "app/logging.h"
#include "app/main_window.h"
#include "util/log.h"

namespace murmel::app {

// The coordinator and the cancellation come with the dictation pipeline;
// until it is part of the program there is no coordinator to press.
bool AppSecondLaunch::send_toggle_press() { return false; }

void AppSecondLaunch::cancel_current_operation() {
  log::warn(kSignalLogTarget, "No dictation pipeline is running; nothing to cancel");
}

void AppSecondLaunch::show_main_window() { app::show_main_window(state_); }

}  // namespace murmel::app
