#pragma once
// The framework back-end: each binding is a system-wide combination of the
// GlobalShortcut service (registered in the app state), whose presses and
// releases go to handle_shortcut_event with the service's text of the
// combination ("control+Space").
//
// The service keys registrations by combination; this back-end also keeps
// which binding id owns each one, so that a binding removes only what it
// registered itself (a "cancel" bound to transcribe's keys leaves
// transcribe working).
#include <string>

#include "platform/app_state.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::shortcuts {

// Empty after trimming, an "fn" part, or modifiers only: refused with the
// framework's texts. Anything else passes (the parser decides later).
util::Status validate_shortcut_for_hotkey(const std::string& raw);

util::Status register_hotkey_shortcut(platform::AppState& app, const settings::ShortcutBinding& binding);
util::Status unregister_hotkey_shortcut(platform::AppState& app, const settings::ShortcutBinding& binding);

// Registers the stored binding (or the default) of every default id except
// "cancel"; failures are logged and skipped.
void init_hotkey_shortcuts(platform::AppState& app);

// The cancel binding, live only while a recording runs. Block until the
// service answered; the pipeline calls them off the shortcut threads.
void register_cancel_shortcut_hotkey(platform::AppState& app);
void unregister_cancel_shortcut_hotkey(platform::AppState& app);

}  // namespace murmel::shortcuts
