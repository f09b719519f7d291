#pragma once
// Where updates come from and what signs them: the build's values
// (MURMEL_UPDATE_ENDPOINT, MURMEL_UPDATE_PUBKEY), and the registration of
// the updater service in the application state.
#include <filesystem>
#include <string>

#include "platform/app_state.h"
#include "platform/paths.h"

namespace murmel::app {

struct UpdateSource {
  std::string endpoint;
  // Empty: the updater cannot be obtained and nothing is ever installed.
  std::string pubkey;
  // Trusted certificate authorities; empty: the system's.
  std::filesystem::path ca_file;
};

// The values this build was configured with.
UpdateSource built_in_update_source();

// For a program built on the shell's library that serves its updates from
// elsewhere: replaces the built-in values. Call before `run`.
void replace_update_source(UpdateSource source);

// Registers the updater service (as commands::UpdateCheck too) for the
// installation folder of the running executable.
void register_updater(platform::AppState& app, const platform::Paths& paths);

}  // namespace murmel::app
