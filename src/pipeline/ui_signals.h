#pragma once
// The overlay and tray calls of the pipeline through the app state. The tray
// is required (a missing tray is a programming error); without an overlay
// window nothing is shown or hidden.
#include <string_view>

#include "pipeline/tray_icon.h"
#include "platform/app_state.h"

namespace murmel::pipeline {

void show_overlay(platform::AppState& app, std::string_view state);
void hide_overlay(platform::AppState& app);
void set_tray(platform::AppState& app, TrayIconState state);
// hide_overlay and set_tray(Idle): the end of every dictation.
void reset_to_idle_look(platform::AppState& app);

}  // namespace murmel::pipeline
