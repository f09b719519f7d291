/*
 * Builds the command layer that the frontend tests use. The settings store opens in a temporary
 * data folder, and the store, events, runtime and an optional main loop are registered in
 * AppState. Default settings are written next, and only then are the registry and bridge dispatch
 * made from that state.
 */
#include "command_layer.h"

#include "commands/bridge_dispatch.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"

namespace murmel::frontend_test {

CommandLayer::CommandLayer(std::shared_ptr<platform::MainLoop> loop)
    : store(platform::JsonFileStore::open(*paths.app_data_dir() / settings::kSettingsStoreFile)) {
  state.manage<platform::Store>(store);
  state.manage<platform::Events>(events);
  state.manage<platform::TaskRuntime>(runtime);
  if (loop) state.manage<platform::MainLoop>(loop);
  // Writes the defaults before the registry is made, so commands start from a complete settings
  // file.
  settings::write_settings(*store, settings::default_settings());
  registry = commands::make_app_command_registry(state);
  dispatch = commands::bridge_dispatch(registry->command_handler());
}

}  // namespace murmel::frontend_test
