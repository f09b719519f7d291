/*
 * Runs the update check and the install, reporting through dialogs. check_for_updates reads the
 * setting, obtains an updater from UpdaterService and checks; the result picks the up-to-date,
 * error or offer dialog. Accepting the offer spawns download_and_install_update on the task
 * runtime. That task takes the service's install guard, installs and requests a restart, or on
 * failure releases the guard and shows the error. Dialogs return without waiting, and the answer
 * arrives through the callback.
 */
#include "app/updater/update_check.h"

#include <fmt/format.h>

#include "app/logging.h"
#include "app/shutdown.h"
#include "app/updater/updater_service.h"
#include "platform/dialog.h"
#include "platform/store.h"
#include "platform/task_runtime.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::app {
namespace {

// Dropped without a word when there is no dialog service, as a box that
// cannot be opened is.
void show(platform::AppState& app, platform::DialogContent content, platform::Dialog::Answered on_answer) {
  if (auto dialog = app.try_get<platform::Dialog>()) dialog->show(std::move(content), std::move(on_answer));
}

void show_error(platform::AppState& app, const std::string& message) {
  // No button labels are given and the answer is ignored.
  show(app, {"Erro", message, platform::DialogKind::Error, std::nullopt, std::nullopt}, [](bool) {});
}

void offer_update(platform::AppState& app, const platform::UpdateOffer& offer) {
  platform::DialogContent content{"Atualização disponível",
                                  fmt::format("Versão {} disponível. Instalar agora?", offer.version),
                                  platform::DialogKind::Info, "Instalar", "Depois"};
  // The answer comes later, so the callback holds a pointer to the application state and its own
  // copy of the offer. The state must outlive pending dialogs and tasks.
  platform::AppState* handle = &app;
  show(app, std::move(content), [handle, offer](bool accepted) {
    if (!accepted) return;
    platform::require_or_abort<platform::TaskRuntime>(*handle)->spawn(
        [handle, offer] { download_and_install_update(*handle, offer); });
  });
}

}  // namespace

void show_latest_version_dialog(platform::AppState& app) {
  show(app, {"Murmel", "Você já está na versão mais recente.", platform::DialogKind::Info, std::nullopt, std::nullopt},
       [](bool) {});
}

void check_for_updates(platform::AppState& app) {
  const auto settings = settings::get_settings(*platform::require_or_abort<platform::Store>(app));
  if (!settings.update_checks_enabled) return;

  auto service = app.try_get<UpdaterService>();
  // A missing UpdaterService takes the same path as an updater that cannot be obtained.
  auto updater = service ? service->obtain() : util::fail("no updater available");
  if (!updater) {
    log::error(kLibTarget, "Updater init failed: {}", updater.error());
    return;
  }
  auto found = (*updater)->check();
  if (!found) {
    const std::string& text = found.error();
    // An error whose text contains "fallback platforms" (case-sensitive) means there is no entry
    // for this platform. It is logged at info and shown as up to date, not as an error.
    if (text.find("fallback platforms") != std::string::npos) {
      log::info(kLibTarget, "No update entry for this platform, skipping");
      show_latest_version_dialog(app);
    } else {
      log::error(kLibTarget, "Update check failed: {}", text);
      show_error(app, fmt::format("Erro ao verificar: {}", text));
    }
    return;
  }
  // An empty value from check means no newer version.
  if (!*found) {
    show_latest_version_dialog(app);
    return;
  }
  offer_update(app, **found);
}

void download_and_install_update(platform::AppState& app, const platform::UpdateOffer& offer) {
  auto service = app.try_get<UpdaterService>();
  if (!service) {
    log::error(kLibTarget, "Update install failed: {}", "no updater available");
    return;
  }
  // Two offers accepted one after the other would swap the folder twice.
  if (!service->begin_install()) {
    log::warn(kLibTarget, "Update v{} refused: another update is being installed", offer.version);
    return;
  }
  log::info(kLibTarget, "Downloading update v{}...", offer.version);
  auto updater = service->obtain();
  // If obtaining the updater fails after the guard is taken, that error goes down the same failure
  // path, so the guard is released.
  util::Status installed = updater ? (*updater)->download_and_install(offer, nullptr, nullptr)
                                   : util::Status(util::fail(updater.error()));
  if (installed) {
    // The guard stays taken: nothing installs again before the restart.
    request_restart(app);
    return;
  }
  // The guard is released before the dialog, so a later offer can try again.
  service->end_install();
  log::error(kLibTarget, "Update install failed: {}", installed.error());
  show_error(app, fmt::format("Erro ao instalar: {}", installed.error()));
}

}  // namespace murmel::app
