// Installing an accepted offer: every failure leaves the running folder as
// it was, hostile packages write nothing outside, one installation at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "update_fixture.h"
#include "util/log.h"

namespace murmel::updater_testing {
namespace {

using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

// Polls every 5 ms and returns false once 60 seconds pass, so callers wrap it in ASSERT_TRUE.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes on every run. Random bytes barely compress, so the package
  // stays large.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Decodes the signature text and replaces the line that starts with "trusted comment: ", up to its
// newline, then re-encodes it. The signature bytes stay as they were, so only the comment check
// can fail.
std::string replace_trusted_comment(const std::string& encoded, const std::string& comment) {
  std::string text = from_base64(encoded);
  // The + 1 skips the newline so the replacement starts at the word "trusted".
  auto start = text.find("\ntrusted comment: ") + 1;
  auto end = text.find('\n', start);
  text.replace(start, end - start, "trusted comment: " + comment);
  return to_base64(text);
}

class InstallTest : public UpdaterTest {
 protected:
  // Accepts the offer of one check; the install error's text, or none.
  std::optional<std::string> accept_offer(log::Capture& logs) {
    // A fresh dialog for each call keeps the offer at index 0 and any error box at index 1,
    // however many cases ran before.
    dialog = std::make_shared<platform::fake::FakeDialog>();
    state.replace_for_test<platform::Dialog>(dialog);
    check();
    EXPECT_EQ(dialogs().size(), 1u);
    // Returns early so that answer() is not asserted on a missing dialog after the count mismatch
    // has been reported.
    if (dialogs().size() != 1) return std::nullopt;
    answer(0, true);
    EXPECT_TRUE(logs.contains(info, "Downloading update v1.1.0..."));
    // A successful install shows no second dialog, so nullopt here means there was no error.
    if (dialogs().size() != 2) return std::nullopt;
    const auto box = dialogs()[1];
    EXPECT_EQ(box.title, "Erro");
    EXPECT_EQ(box.kind, platform::DialogKind::Error);
    EXPECT_TRUE(box.message.starts_with("Erro ao instalar: ")) << box.message;
    std::string text = box.message.substr(std::string("Erro ao instalar: ").size());
    // The dialog text must also appear in the error log, which ties the box to the logged failure.
    EXPECT_TRUE(logs.contains(err, "Update install failed: " + text));
    return text;
  }
};

TEST_F(InstallTest, PackagesThatFailTheirChecksAreNeitherUnpackedNorInstalled) {
  // A leftover staging folder: any unpacking would replace it first.
  write_file(apps / "murmel.new", "left from before");
  // Taken after the leftover file is written, so a later equal snapshot shows that the staging
  // file was neither replaced nor removed.
  const auto before = snapshot(apps);
  const std::string package = installation_archive("1.1.0").build();
  SigningKey other(paths.root() / "other-key");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"one byte changed",
       [&] {
         std::string changed = package;
         // A single flipped bit keeps the size and format, while the manifest still carries the
         // signature of the unchanged package.
         changed[changed.size() / 2] ^= 0x01;
         server.route(kPackagePath, test_support::Route{.body = changed});
         serve_manifest(manifest_json("1.1.0", server.base_url() + kPackagePath, key.sign(package)));
       },
       "the package does not match its signature"},
      {"signature by another key", [&] { publish("1.1.0", package, other.sign(package)); }, "signature made with key"},
      {"changed trusted comment",
       [&] { publish("1.1.0", package, replace_trusted_comment(key.sign(package), "murmel 9.9.9")); },
       "trusted comment does not match"},
      {"legacy Ed signature", [&] { publish("1.1.0", package, key.sign(package, true)); }, "legacy minisign signature"},
      {"signature that is not one", [&] { publish("1.1.0", package, "bm90IGEgc2lnbmF0dXJl"); }, "invalid signature"},
      {"truncated body",
       [&] {
         publish("1.1.0", package);
         // Replaced after publish, so the manifest stays the same but the body stops halfway.
         server.route(kPackagePath, test_support::Route{.body = package, .cut_after = package.size() / 2});
       },
       "cannot download the update"},
      {"redirect to http",
       [&] {
         publish("1.1.0", package);
         // Redirects the package to plain http on the server's own port.
         server.route(kPackagePath, test_support::Route{.redirect_to = "http://127.0.0.1:" +
                                                                       std::to_string(server.port()) + "/p.tar.gz"});
       },
       "cannot download the update"},
      {"HTTP 500",
       [&] {
         publish("1.1.0", package);
         server.route(kPackagePath, test_support::Route{.status = 500});
       },
       "the server answered 500 Internal Server Error"},
  };
  // The cases share one fixture, and each arrange overwrites the routes. The folder and the
  // restart flag are checked after every case, so a change left by one case also fails the cases
  // after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    log::Capture logs;
    auto text = accept_offer(logs);
    ASSERT_TRUE(text);
    // Each reason only needs to appear within the error text.
    EXPECT_NE(text->find(c.reason), std::string::npos) << *text;
    EXPECT_EQ(snapshot(apps), before);
    EXPECT_FALSE(restart_requested());
  }
}

TEST_F(InstallTest, SignedPackagesWithHostileEntriesAreRefusedAndWriteNothingOutside) {
  const auto before = snapshot(apps);
  // A folder beside apps under the same temporary root, which the hostile entries aim at.
  const fs::path outside = paths.root() / "outside";
  fs::create_directories(outside);
  struct Case {
    const char* name;
    std::function<void(test_support::TarGzBuilder&)> add;
    std::string reason;
  };
  // Each case adds to a complete, correctly signed installation archive, so the hostile entry is
  // the only difference. The "no program" case instead replaces the builder with one that has no
  // launcher.
  const std::vector<Case> cases = {
      {"parent folder", [](auto& b) { b.file("../x", "evil"); }, "cannot unpack the update"},
      {"absolute path", [&](auto& b) { b.file((outside / "absolute").string(), "evil"); }, "cannot unpack the update"},
      {"link out", [&](auto& b) { b.symlink("resources/out", outside.string()).file("resources/out/through", "evil"); },
       "cannot unpack the update"},
      {"relative link out", [](auto& b) { b.symlink("up", "../../outside"); }, "cannot unpack the update"},
      {"no program",
       [](auto& b) { b = test_support::TarGzBuilder().file("resources/tray_idle.png", "p"); },
       "the update holds no program \"murmel\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = installation_archive("1.1.0");
    c.add(archive);
    publish("1.1.0", archive.build());
    log::Capture logs;
    auto text = accept_offer(logs);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(c.reason), std::string::npos) << *text;
    EXPECT_EQ(snapshot(apps), before);
    // Must stay empty, including the file that the "link out" case tries to write through its
    // link.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(paths.root() / "x"));
    EXPECT_FALSE(restart_requested());
  }
}

TEST_F(InstallTest, AnOfferAcceptedWhileAnotherInstallsIsRefused) {
  auto archive = installation_archive("1.1.0");
  // 512 KiB of noise makes the package far larger than the 64 KiB stall point, so the first
  // download stays mid-transfer until release_stalls.
  archive.file("resources/bulk.bin", noise(512 * 1024));
  const std::string package = archive.build();
  publish("1.1.0", package);
  server.route(kPackagePath, test_support::Route{.body = package, .stall_after = 64 * 1024});
  log::Capture logs;

  // Two checks before any answer give two separate offers of the same version.
  check();
  check();
  ASSERT_EQ(dialogs().size(), 2u);
  ASSERT_TRUE(dialog->answer(0, true));
  // The second offer is accepted only once the first install has requested the package, so it
  // arrives while that install is running.
  ASSERT_TRUE(eventually([&] { return package_requests() == 1; }));
  ASSERT_TRUE(dialog->answer(1, true));
  ASSERT_TRUE(eventually([&] { return logs.contains(warn, "Update v1.1.0 refused: another update is being installed"); }));
  // Releasing the stall lets the first install finish, and wait_idle lets the test inspect its
  // results.
  server.release_stalls();
  runtime->wait_idle();

  // The refused offer never fetched the package.
  EXPECT_EQ(package_requests(), 1u);
  EXPECT_TRUE(restart_requested());
  EXPECT_EQ(read_file(install_dir / "resources" / "bulk.bin").size(), 512u * 1024);
  // murmel.old holds the replaced installation after the swap.
  EXPECT_TRUE(fs::exists(apps / "murmel.old" / "murmel"));
  EXPECT_EQ(dialogs().size(), 2u);  // no error for either
  int downloads = 0;
  for (const auto& r : logs.records()) downloads += r.message == "Downloading update v1.1.0...";
  EXPECT_EQ(downloads, 1);
}

TEST_F(InstallTest, AFailedInstallationLetsTheNextOfferInstall) {
  const std::string package = installation_archive("1.1.0").build();
  std::string changed = package;
  changed[changed.size() / 2] ^= 0x01;
  server.route(kPackagePath, test_support::Route{.body = changed});
  serve_manifest(manifest_json("1.1.0", server.base_url() + kPackagePath, key.sign(package)));
  log::Capture logs;
  // A returned text means the first install failed and showed an error box.
  ASSERT_TRUE(accept_offer(logs));

  // Publishes the intact package under the same version, so the retry differs only in the bytes
  // served.
  publish("1.1.0", package);
  // A fresh dialog puts the new offer at index 0.
  dialog = std::make_shared<platform::fake::FakeDialog>();
  state.replace_for_test<platform::Dialog>(dialog);
  check();
  answer(0, true);
  EXPECT_TRUE(restart_requested());
  EXPECT_EQ(read_file(install_dir / "murmel"), "#!/bin/sh\necho 1.1.0\n");
}

}  // namespace
}  // namespace murmel::updater_testing
