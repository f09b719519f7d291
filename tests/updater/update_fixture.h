#pragma once
// The updater as the shell runs it, over real parts: the local HTTPS server
// publishing a manifest and a package, a key pair of this run, a real
// installation folder in a temporary directory, the thread-pool runtime,
// the fake dialog answering as the user, and the manual main loop
// recording the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/updater/updater_service.h"
#include "platform/app_state.h"
#include "platform/fake/fake_dialog.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/thread_pool_runtime.h"
#include "platform/updater.h"
#include "signing_key.h"
#include "support/https_test_server.h"
#include "support/tar_gz_builder.h"

namespace murmel::updater_testing {

namespace fs = std::filesystem;

inline constexpr const char* kPackagePath = "/murmel-1.1.0.tar.gz";

// Every entry below `root`: path -> "file:<mode>:<content>", "dir:<mode>" or "link:<target>".
std::map<std::string, std::string> snapshot(const fs::path& root);

// The entries of a small installation, as folder and as archive.
void write_installation(const fs::path& dir, const std::string& version);
test_support::TarGzBuilder installation_archive(const std::string& version);

// The manifest text for `version` with a package entry for `platform`.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature,
                          const std::string& platform = "linux-x86_64");

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest();
  ~UpdaterTest() override;

  platform::UpdaterConfig config() const;
  // Registers an updater service whose factory builds from `config`.
  void use_config(platform::UpdaterConfig config);

  // Publishes `package` (signed with `signature`, default: by the run's key)
  // under kPackagePath and a manifest naming `version`.
  void publish(const std::string& version, const std::string& package,
               std::optional<std::string> signature = std::nullopt);
  void serve_manifest(const std::string& body);

  // Runs one check on this thread, as the check task does.
  void check();
  // Answers dialog `index`, then waits for the tasks it started.
  void answer(std::size_t index, bool accepted);
  std::vector<platform::DialogContent> dialogs() const { return dialog->shown(); }
  bool restart_requested() const { return loop->restart_requested(); }
  std::size_t package_requests() const;

  platform::fake::TempPaths paths;
  fs::path apps;         // the folder that holds the installation
  fs::path install_dir;  // apps/murmel
  test_support::HttpsTestServer server;
  SigningKey key;
  platform::AppState state;
  std::shared_ptr<platform::JsonFileStore> store;
  std::shared_ptr<platform::ThreadPoolRuntime> runtime;
  std::shared_ptr<platform::fake::FakeDialog> dialog;
  std::shared_ptr<platform::ManualMainLoop> loop;
  std::shared_ptr<app::UpdaterService> service;
};

}  // namespace murmel::updater_testing
