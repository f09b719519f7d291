// The check and install as the user meets them: dialogs, log lines and the
// installation folder, against the local HTTPS server.
#include <gtest/gtest.h>

#include <functional>

#include "app/updater/update_check.h"
#include "settings/settings_store.h"
#include "update_fixture.h"
#include "util/log.h"

namespace murmel::updater_testing {
namespace {

using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

constexpr const char* kUpToDate = "Você já está na versão mais recente.";

// The up-to-date reply is an info box titled "Murmel" with neither an accept nor a decline label.
void expect_up_to_date(const platform::DialogContent& box) {
  EXPECT_EQ(box.title, "Murmel");
  EXPECT_EQ(box.message, kUpToDate);
  EXPECT_EQ(box.kind, platform::DialogKind::Info);
  EXPECT_FALSE(box.accept_label);
  EXPECT_FALSE(box.decline_label);
}

// The offer comes before any download: package_requests stays at 0 until answer(0, true) accepts
// it.
TEST_F(UpdaterTest, NewerVersionIsOfferedAndInstalledWithTheOldFolderKeptAside) {
  const auto before = snapshot(install_dir);
  publish("1.1.0", installation_archive("1.1.0").build());
  log::Capture logs;

  check();
  ASSERT_EQ(dialogs().size(), 1u);
  const auto offer = dialogs()[0];
  EXPECT_EQ(offer.title, "Atualização disponível");
  EXPECT_EQ(offer.message, "Versão 1.1.0 disponível. Instalar agora?");
  EXPECT_EQ(offer.kind, platform::DialogKind::Info);
  EXPECT_EQ(offer.accept_label, "Instalar");
  EXPECT_EQ(offer.decline_label, "Depois");
  EXPECT_EQ(package_requests(), 0u);

  answer(0, true);
  EXPECT_TRUE(logs.contains(info, "Downloading update v1.1.0..."));
  EXPECT_TRUE(restart_requested());
  EXPECT_EQ(read_file(install_dir / "murmel"), "#!/bin/sh\necho 1.1.0\n");
  EXPECT_TRUE(fs::exists(install_dir / "resources" / "new_in_1.1.0.txt"));
  // The previous installation is kept aside unchanged as murmel.old.
  EXPECT_EQ(snapshot(apps / "murmel.old"), before);
  // Nothing but the two folders is left beside them.
  std::vector<std::string> beside;
  // Sorted because directory_iterator gives no fixed order.
  for (const auto& entry : fs::directory_iterator(apps)) beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"murmel", "murmel.old"}));
  EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(UpdaterTest, LaterChangesNothingAndTheNextCheckOffersAgain) {
  const auto before = snapshot(apps);
  publish("1.1.0", installation_archive("1.1.0").build());
  log::Capture logs;

  check();
  // Declining downloads nothing and changes nothing, and it is not remembered: the next check
  // offers the same version again.
  answer(0, false);
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_EQ(snapshot(apps), before);
  EXPECT_FALSE(restart_requested());
  EXPECT_FALSE(logs.contains("Downloading update"));

  check();
  ASSERT_EQ(dialogs().size(), 2u);
  EXPECT_EQ(dialogs()[1].message, "Versão 1.1.0 disponível. Instalar agora?");
}

TEST_F(UpdaterTest, SameOrOlderVersionOrNoEntryForThisPlatformIsUpToDate) {
  struct Case {
    const char* name;
    std::string version;
    std::string platform;
    bool platform_line;
  };
  // The same version, a "v"-prefixed one, an older one and a pre-release of the running 1.0.0 are
  // all up to date; an entry only for another platform adds one info line.
  const std::vector<Case> cases = {
      {"same version", "1.0.0", "linux-x86_64", false},
      {"same version with a leading v", "v1.0.0", "linux-x86_64", false},
      {"older version", "0.9.12", "linux-x86_64", false},
      {"pre-release of the running version", "1.0.0-rc.2", "linux-x86_64", false},
      {"newer version for other platforms only", "1.1.0", "windows-x86_64", true},
  };
  // One package and signature serve every case, since no case ever downloads them.
  const std::string package = installation_archive("x").build();
  const std::string signature = key.sign(package);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh FakeDialog per case, so dialogs() sees only this case's box.
    dialog = std::make_shared<platform::fake::FakeDialog>();
    state.replace_for_test<platform::Dialog>(dialog);
    serve_manifest(manifest_json(c.version, server.base_url() + kPackagePath, signature, c.platform));
    log::Capture logs;
    check();
    ASSERT_EQ(dialogs().size(), 1u);
    expect_up_to_date(dialogs()[0]);
    EXPECT_EQ(logs.contains(info, "No update entry for this platform, skipping"), c.platform_line);
    EXPECT_FALSE(logs.contains(err, "Update check failed"));
  }
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdaterTest, ChecksSwitchedOffReachNoServerAndLogNothing) {
  publish("1.1.0", installation_archive("1.1.0").build());
  settings::update_settings(*store, [](settings::AppSettings& s) { s.update_checks_enabled = false; });
  log::Capture logs;

  // Neither the trigger nor the direct check sends a request, shows a dialog or writes a line.
  service->trigger_update_check();  // as the tray item and the command do
  check();
  runtime->wait_idle();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(dialogs().empty());
  // rfind(prefix, 0) returns 0 only when the target starts with "murmel_lib".
  for (const auto& record : logs.records()) EXPECT_NE(record.target.rfind("murmel_lib", 0), 0u) << record.message;
}

TEST_F(UpdaterTest, WithoutAPublicKeyThereIsNoUpdaterAndNothingIsFetched) {
  auto keyless = config();
  // An empty pubkey makes updater setup fail with an error line, so the manifest is never fetched.
  keyless.pubkey.clear();
  use_config(keyless);
  publish("1.1.0", installation_archive("1.1.0").build());
  log::Capture logs;

  check();
  EXPECT_TRUE(logs.contains(err, "Updater init failed: no public key configured"));
  EXPECT_TRUE(dialogs().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, TriggerReturnsBeforeTheCheckHasAnswered) {
  // The server holds the response before its headers, so the trigger must return with no dialog
  // yet; the dialog appears only after release and wait_idle.
  server.route("/update.json", test_support::Route{.body = manifest_json("1.0.0", "https://x/p", "s"),
                                                   .stall_before_head = true});
  service->trigger_update_check();
  EXPECT_TRUE(dialogs().empty());
  server.release_stalls();
  runtime->wait_idle();
  ASSERT_EQ(dialogs().size(), 1u);
  expect_up_to_date(dialogs()[0]);
}

// Each failed check: the error line and the error dialog with the same text.
TEST_F(UpdaterTest, FailedChecksShowTheirErrorAndLeaveTheInstallationAlone) {
  const auto before = snapshot(apps);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string reason;  // part of the error text
  };
  // 2 MiB is 2097152 bytes, twice the 1048576-byte limit; it is tried with a Content-Length and
  // with chunked encoding.
  const std::string big_notes(2 * 1024 * 1024, 'n');
  const std::vector<Case> cases = {
      {"malformed JSON", [&] { serve_manifest("{\"version\": \"1.1.0\", "); }, "not valid JSON"},
      {"HTTP 500",
       [&] { server.route("/update.json", test_support::Route{.status = 500}); },
       "500 Internal Server Error"},
      {"2 MiB manifest",
       [&] {
         auto text = manifest_json("1.1.0", server.base_url() + kPackagePath, "s");
         // Inserts the padding right after the opening brace, so the JSON stays valid and only its
         // size fails.
         serve_manifest(text.insert(1, "\"padding\":\"" + big_notes + "\","));
       },
       "larger than the limit of 1048576 bytes"},
      {"2 MiB manifest without a length",
       [&] {
         server.route("/update.json", test_support::Route{.body = "[\"" + big_notes + "\"]", .chunked = true});
       },
       "larger than the limit of 1048576 bytes"},
      {"redirect to http",
       [&] {
         // A redirect from HTTPS to plain HTTP must end in a fetch error.
         server.route("/update.json",
                      test_support::Route{.redirect_to = "http://127.0.0.1:" + std::to_string(server.port()) +
                                                         "/plain.json"});
       },
       "cannot fetch the update manifest"},
      {"manifest without version", [&] { serve_manifest("{\"platforms\":{}}"); }, "no \"version\""},
      {"refused connection",
       [&] {
         auto refused = config();
         // Nothing listens on port 1, so the connection is refused.
         refused.endpoint = "https://127.0.0.1:1/update.json";
         use_config(refused);
       },
       "cannot fetch the update manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the normal config each round, because the refused-connection case replaces the
    // endpoint.
    use_config(config());
    dialog = std::make_shared<platform::fake::FakeDialog>();
    state.replace_for_test<platform::Dialog>(dialog);
    c.arrange();
    log::Capture logs;
    check();
    ASSERT_EQ(dialogs().size(), 1u);
    const auto box = dialogs()[0];
    EXPECT_EQ(box.title, "Erro");
    EXPECT_EQ(box.kind, platform::DialogKind::Error);
    ASSERT_TRUE(box.message.starts_with("Erro ao verificar: ")) << box.message;
    const std::string text = box.message.substr(std::string("Erro ao verificar: ").size());
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The dialog text after its prefix must equal the error log text after "Update check failed:
    // ".
    EXPECT_TRUE(logs.contains(err, "Update check failed: " + text));
  }
  // After all cases, the installation folder is unchanged and no package was fetched.
  EXPECT_EQ(snapshot(apps), before);
  EXPECT_EQ(package_requests(), 0u);
}

}  // namespace
}  // namespace murmel::updater_testing
