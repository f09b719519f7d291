/*
 * Holds the update source: the built-in values, or a replacement kept in a mutex-guarded optional.
 * register_updater snapshots the current source into an UpdaterConfig. The UpdaterService it
 * registers builds a signed updater from that snapshot each time one is obtained.
 */
#include "app/updater/update_configuration.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "app/updater/updater_service.h"
#include "platform/linux/signed_updater.h"

namespace murmel::app {
namespace {

std::mutex source_mutex;
std::optional<UpdateSource> replaced_source;

UpdateSource current_source() {
  std::lock_guard lock(source_mutex);
  return replaced_source.value_or(built_in_update_source());
}

std::string executable_name() {
  std::error_code ec;
  // Reads the running executable's link under /proc and keeps only the file name; if the link
  // cannot be read, the name "murmel" is used.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("murmel") : exe.filename().string();
}

}  // namespace

UpdateSource built_in_update_source() { return {MURMEL_UPDATE_ENDPOINT, MURMEL_UPDATE_PUBKEY, {}}; }

void replace_update_source(UpdateSource source) {
  std::lock_guard lock(source_mutex);
  replaced_source = std::move(source);
}

void register_updater(platform::AppState& app, const platform::Paths& paths) {
  // The config is captured by value, so a replace_update_source call after this does not reach the
  // registered service.
  const UpdateSource source = current_source();
  platform::UpdaterConfig config{source.endpoint, source.pubkey, MURMEL_VERSION, paths.executable_dir(),
                                 executable_name(), source.ca_file};
  auto service = std::make_shared<UpdaterService>(
      app, [config] { return platform::linux_impl::make_signed_updater(config); });
  app.manage<UpdaterService>(service);
  app.manage<commands::UpdateCheck>(service);
}

}  // namespace murmel::app
