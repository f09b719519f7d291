/*
 * Supplies DownloadTest, a ModelsTest whose manager downloads from a local HTTPS test server. Its
 * options point the download base and catalogue at the server, trust the server's CA file, and cut
 * idle transfers after one second. The catalogue also gains a single-file model beside the
 * built-in folder model. SetUp clears the stored selection and builds a manager. Tests then route
 * paths on the server, call the manager, and inspect the files and recorded events.
 */
#pragma once
// Download tests: a manager whose catalogue points at the local HTTPS server,
// with the built-in folder model and a single-file model.
#include "support/https_test_server.h"
#include "models_fixture.h"
#include "support/tar_gz_builder.h"

namespace murmel::models::testing {

using test_support::HttpsTestServer;
using test_support::Route;
using test_support::TarGzBuilder;

inline const std::string kFolderId(kParakeetV3Id);
inline const std::string kFolderName(kParakeetV3Filename);
inline const std::string kArchivePath(kParakeetV3ArchivePath);
inline const std::string kFileId = "tiny-file";
inline const std::string kFileName = "tiny.bin";
inline const std::string kFilePath = "/tiny.bin";

class DownloadTest : public ModelsTest {
 protected:
  DownloadTest() : server(paths.root()) {}

  ModelManagerOptions options() {
    ModelManagerOptions o;
    o.download_base = server.base_url();
    o.http.ca_file = server.ca_file();
    // One second keeps the stall tests short; tests that must not time out raise it and build a
    // new manager.
    o.http.idle_limit = std::chrono::seconds(1);
    auto catalogue = built_in_catalogue(server.base_url());
    ModelInfo file;
    file.id = kFileId;
    file.name = "Tiny";
    file.filename = kFileName;
    file.url = server.base_url() + kFilePath;
    // is_directory false makes the body itself the model, moved to its name without extraction.
    file.is_directory = false;
    catalogue.push_back(file);
    o.catalogue = catalogue;
    return o;
  }

  void SetUp() override {
    store_selection("");
    manager = make_manager(options());
    ASSERT_TRUE(manager);
  }

  // An unfinished download lives beside the model, under its name plus ".partial".
  fs::path partial(const std::string& filename) const { return models_dir() / (filename + ".partial"); }
  std::vector<platform::EventPayload> progress() const { return events->payloads(kDownloadProgressEvent); }

  // Waits until the partial file holds `size` bytes (a stalled body has been
  // received up to the stall).
  bool wait_for_partial(const std::string& filename, std::uintmax_t size,
                        std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code ec;
    // On error, file_size reports through ec, so a missing partial file keeps the loop waiting.
    while (fs::file_size(partial(filename), ec) != size || ec) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  HttpsTestServer server;
  // Declared after server, so the manager pointer is released before the server is destroyed.
  std::shared_ptr<ModelManager> manager;
};

}  // namespace murmel::models::testing
