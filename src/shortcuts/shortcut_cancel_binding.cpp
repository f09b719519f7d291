/*
 * Implements the pipeline's cancel binding by reading the keyboard_implementation setting on each
 * call. It then forwards to the hook back-end's or the framework back-end's cancel functions.
 */
#include "shortcuts/shortcut_cancel_binding.h"

#include "platform/store.h"
#include "settings/settings_store.h"
#include "shortcuts/hotkey_shortcuts.h"
#include "shortcuts/tobrin_keys_state.h"

namespace murmel::shortcuts {
namespace {

bool cancel_goes_through_tobrin_keys(platform::AppState& app) {
  return settings::get_settings(*app.require<platform::Store>()).keyboard_implementation ==
         settings::KeyboardImplementation::TobrinKeys;
}

}  // namespace

// Both back-ends' functions block until the chosen back-end has answered, and they log failures
// instead of returning them.
void ShortcutCancelBinding::register_cancel_shortcut() {
  if (cancel_goes_through_tobrin_keys(app_)) {
    register_cancel_shortcut_tobrin(app_);
  } else {
    register_cancel_shortcut_hotkey(app_);
  }
}

void ShortcutCancelBinding::unregister_cancel_shortcut() {
  if (cancel_goes_through_tobrin_keys(app_)) {
    unregister_cancel_shortcut_tobrin(app_);
  } else {
    unregister_cancel_shortcut_hotkey(app_);
  }
}

}  // namespace murmel::shortcuts
