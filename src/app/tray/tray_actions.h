#pragma once
// What the tray menu's items do. The tray calls the handler on the main
// thread with the id of the activated item.
#include <string>
#include <string_view>

#include "platform/app_state.h"

namespace murmel::app {

// Picks the action by exact id; "model_select:<id>" switches the model on a
// thread of its own. Any other id ("version", "model_submenu") does nothing.
void handle_tray_menu_event(platform::AppState& app, std::string_view id);

// The model switch's thread body: selects and loads the model, then rebuilds
// the idle menu whatever the outcome.
void switch_model_from_tray(platform::AppState& app, const std::string& model_id);

// Puts the newest dictation's text (its post-processed text when present)
// on the clipboard; every outcome is logged, nothing reaches the user.
void copy_last_transcript(platform::AppState& app);

}  // namespace murmel::app
