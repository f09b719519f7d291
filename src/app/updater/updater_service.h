#pragma once
// The updater as the shell holds it: where an updater is obtained from,
// the check on request (commands::UpdateCheck), and the guard that lets one
// installation run at a time.
#include <atomic>

#include "commands/shell_services.h"
#include "platform/app_state.h"
#include "platform/updater.h"

namespace murmel::app {

class UpdaterService final : public commands::UpdateCheck {
 public:
  // `app` is not owned and outlives the service.
  UpdaterService(platform::AppState& app, platform::UpdaterFactory obtain);

  // Starts `check_for_updates` as a task and returns at once.
  void trigger_update_check() override;

  // An updater built from the configuration, or why none can be had.
  util::Result<std::shared_ptr<platform::Updater>> obtain() const;

  // True for the one caller that may install now; false while another does.
  bool begin_install();
  // After a failed installation (a successful one ends in the restart and
  // keeps the guard).
  void end_install();

 private:
  platform::AppState& app_;
  platform::UpdaterFactory obtain_;
  std::atomic<bool> installing_{false};
};

}  // namespace murmel::app
