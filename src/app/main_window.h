#pragma once
// The main window "main": restored, shown and focused on request.
#include <string_view>

#include "platform/app_state.h"

namespace murmel::app {

inline constexpr std::string_view kMainWindowLabel = "main";

// Restores, shows and focuses the main window, each step even when the one
// before failed (each failure logged); a missing window is logged with the
// open labels. Any thread: the steps run on the main thread.
void show_main_window(platform::AppState& app);

}  // namespace murmel::app
