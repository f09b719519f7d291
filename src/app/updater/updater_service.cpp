/*
 * Runs the update check as a task, builds updaters through the stored factory, and keeps the
 * single-install guard in an atomic flag.
 */
#include "app/updater/updater_service.h"

#include "app/updater/update_check.h"
#include "platform/task_runtime.h"

namespace murmel::app {

UpdaterService::UpdaterService(platform::AppState& app, platform::UpdaterFactory obtain)
    : app_(app), obtain_(std::move(obtain)) {}

void UpdaterService::trigger_update_check() {
  platform::AppState* app = &app_;
  // The task holds a pointer to the application state, which must outlive it.
  platform::require_or_abort<platform::TaskRuntime>(app_)->spawn([app] { check_for_updates(*app); });
}

util::Result<std::shared_ptr<platform::Updater>> UpdaterService::obtain() const {
  if (!obtain_) return util::fail("no updater available");
  return obtain_();
}

// exchange returns the old value. When two callers race, only the one that turns false into true
// gets true; the other sees true and gets false.
bool UpdaterService::begin_install() { return !installing_.exchange(true); }

void UpdaterService::end_install() { installing_.store(false); }

}  // namespace murmel::app
