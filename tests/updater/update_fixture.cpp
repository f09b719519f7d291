/*
 * Shared setup for the updater tests. Free helpers turn a folder tree into a comparable map, write
 * a small version-stamped installation or build the matching archive, and format a manifest.
 * UpdaterTest registers a JSON store, a thread-pool runtime, a fake dialog and a manual main loop
 * in the app state, then registers an updater service whose factory makes the signed Linux updater
 * from config(). A test publishes a package and manifest on the HTTPS test server, calls check()
 * to get the offer dialog, and calls answer(), which waits until the runtime is idle so the
 * install's effects can be inspected.
 */
#include "update_fixture.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/updater/update_check.h"
#include "platform/dialog.h"
#include "platform/linux/signed_updater.h"
#include "platform/store.h"
#include "platform/task_runtime.h"

namespace murmel::updater_testing {

// Keys are paths relative to root; values hold kind, permission bits and content, so two snapshots
// are equal only if none of these changed anywhere in the tree.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  // A missing root yields an empty map instead of letting the iterator throw.
  if (!fs::exists(fs::symlink_status(root, ec))) return entries;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // Keeps permission, setuid/setgid and sticky bits only; for example a program with st_mode
    // 0100755 is recorded as "493", the decimal of 0755.
    const std::string mode = std::to_string(st.st_mode & 07777);
    // Links are tested first: the iterator does not follow them, but is_directory does, so a link
    // to a folder would otherwise be recorded as a folder.
    if (it->is_symlink()) entries[name] = "link:" + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) entries[name] = "dir:" + mode;
    else entries[name] = "file:" + mode + ":" + read_file(it->path());
  }
  return entries;
}

// Same launcher and resource files as installation_archive, minus its new_in_<version>.txt entry.
void write_installation(const fs::path& dir, const std::string& version) {
  write_file(dir / "murmel", "#!/bin/sh\necho " + version + "\n");
  // Mode 0755, so the launcher is executable, and snapshot sees exactly this mode.
  fs::permissions(dir / "murmel", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  write_file(dir / "resources" / "tray_idle.png", "picture of " + version);
  write_file(dir / "resources" / "models" / "silero_vad_v4.onnx", "model of " + version);
}

// The new_in_<version>.txt entry exists only in the archive, so its presence shows that a package
// was unpacked.
test_support::TarGzBuilder installation_archive(const std::string& version) {
  test_support::TarGzBuilder archive;
  archive.program("murmel", "#!/bin/sh\necho " + version + "\n")
      .folder("resources")
      .file("resources/tray_idle.png", "picture of " + version)
      .file("resources/models/silero_vad_v4.onnx", "model of " + version)
      .file("resources/new_in_" + version + ".txt", "new");
  return archive;
}

// The signature is embedded exactly as given, which lets tests serve signatures that do not belong
// to the package.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature,
                          const std::string& platform) {
  nlohmann::json manifest = {{"version", version},
                             {"notes", "Correções"},
                             {"pub_date", "2026-12-01T10:00:00Z"},
                             {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
  return manifest.dump();
}

// paths must be built before the members that use its root; this relies on the declaration order
// in the class.
UpdaterTest::UpdaterTest()
    : apps(paths.root() / "apps"),
      install_dir(apps / "murmel"),
      server(paths.root()),
      key(paths.root() / "keys") {
  // Version 1.0.0 matches the running version that config() reports, so a published 1.1.0 is an
  // offer.
  write_installation(install_dir, "1.0.0");
  store = platform::JsonFileStore::open(paths.root() / "data" / "settings_store.json");
  runtime = std::make_shared<platform::ThreadPoolRuntime>();
  dialog = std::make_shared<platform::fake::FakeDialog>();
  loop = std::make_shared<platform::ManualMainLoop>();
  state.manage<platform::Store>(store);
  state.manage<platform::TaskRuntime>(runtime);
  state.manage<platform::Dialog>(dialog);
  state.manage<platform::MainLoop>(loop);
  // Called after the registrations, so the service is created over a fully populated state.
  use_config(config());
}

// Stalls are released first; otherwise wait_idle could block on a download held mid-transfer.
UpdaterTest::~UpdaterTest() {
  server.release_stalls();
  runtime->wait_idle();
}

platform::UpdaterConfig UpdaterTest::config() const {
  // The CA file is the test server's, so the updater accepts its certificate.
  return {server.base_url() + "/update.json", key.public_key(), "1.0.0", install_dir, "murmel", server.ca_file()};
}

void UpdaterTest::use_config(platform::UpdaterConfig config) {
  // The factory captures config by value and builds a new signed updater from it each time the
  // service asks for one.
  service = std::make_shared<app::UpdaterService>(
      state, [config] { return platform::linux_impl::make_signed_updater(config); });
  // Registered under both types, so lookups by either one find this same service.
  state.replace_for_test<app::UpdaterService>(service);
  state.replace_for_test<commands::UpdateCheck>(service);
}

void UpdaterTest::publish(const std::string& version, const std::string& package,
                          std::optional<std::string> signature) {
  server.route(kPackagePath, test_support::Route{.body = package});
  // Without a signature argument, the run's key signs the exact package bytes. A given signature
  // is served unchanged.
  serve_manifest(manifest_json(version, server.base_url() + kPackagePath, signature.value_or(key.sign(package))));
}

void UpdaterTest::serve_manifest(const std::string& body) {
  server.route("/update.json", test_support::Route{.body = body});
}

void UpdaterTest::check() { app::check_for_updates(state); }

// index counts every dialog shown so far, error boxes included. ASSERT_TRUE fails the test if
// there is nothing to answer at index.
void UpdaterTest::answer(std::size_t index, bool accepted) {
  ASSERT_TRUE(dialog->answer(index, accepted));
  runtime->wait_idle();
}

std::size_t UpdaterTest::package_requests() const {
  std::size_t n = 0;
  // Only package requests are counted, not manifest fetches; each bool match adds 0 or 1.
  for (const auto& request : server.requests()) n += request.path == kPackagePath;
  return n;
}

}  // namespace murmel::updater_testing
