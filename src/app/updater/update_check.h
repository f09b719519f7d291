#pragma once
// The update check and install on request: the tray's check item and the
// command trigger_update_check start `check_for_updates` as a task; an
// accepted offer starts `download_and_install_update` as another. Every
// outcome reaches the user as a dialog (Portuguese) and the log (English).
#include "platform/app_state.h"
#include "platform/updater.h"

namespace murmel::app {

// The check task: nothing while update checks are off; otherwise the
// updater's check, then the up-to-date, error or offer dialog.
void check_for_updates(platform::AppState& app);

// The install task: download, verification, installation, then the restart;
// on an error the install-error dialog, and the running version goes on.
// Refused (with a log line) while another installation runs.
void download_and_install_update(platform::AppState& app, const platform::UpdateOffer& offer);

// Shows the up-to-date dialog and returns without waiting for the user.
void show_latest_version_dialog(platform::AppState& app);

}  // namespace murmel::app
