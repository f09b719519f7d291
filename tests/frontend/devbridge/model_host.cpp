/*
 * Serves one model archive over a local HTTPS test server for download tests. `start` packs the
 * top-level regular files of a folder into a tar.gz under a single folder named after the
 * catalogue's file name. It then serves that archive at the catalogue's archive path, in small
 * pieces with pauses between them. `base_url` and `ca_file` give a client what it needs to reach
 * and trust the server. `archive_requests` counts how often the archive was fetched.
 */
#include "model_host.h"

#include <fstream>
#include <sstream>

#include "support/https_test_server.h"
#include "support/tar_gz_builder.h"
#include "models/model_catalogue.h"

namespace murmel::devbridge {
namespace host_detail {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened is an error naming its path.
util::Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return util::fail("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace host_detail

using namespace host_detail;

ModelHost::ModelHost(std::unique_ptr<test_support::HttpsTestServer> server) : server_(std::move(server)) {}

ModelHost::~ModelHost() = default;

util::Result<std::unique_ptr<ModelHost>> ModelHost::start(const fs::path& model_folder, const fs::path& dir) {
  std::error_code ec;
  // A missing path, or a path that is not a folder, fails before any server is made.
  if (!fs::is_directory(model_folder, ec)) return util::fail("no model folder at " + model_folder.string());
  const std::string top(models::kParakeetV3Filename);
  test_support::TarGzBuilder archive;
  // Every entry sits under the catalogue's file name, which is the folder a download unpacks.
  archive.folder(top + "/");
  for (const auto& entry : fs::directory_iterator(model_folder, ec)) {
    // Only top-level regular files are packed. Subfolders and other entries are skipped.
    if (!entry.is_regular_file()) continue;
    auto bytes = read_file(entry.path());
    if (!bytes) return util::fail(bytes.error());
    archive.file(top + "/" + entry.path().filename().string(), std::move(*bytes));
  }
  // A listing error stops the loop early. It is reported only here, after the loop.
  if (ec) return util::fail("cannot list " + model_folder.string() + ": " + ec.message());
  std::unique_ptr<test_support::HttpsTestServer> server;
  // A server that cannot start throws. The exception is turned into a failed result.
  try {
    server = std::make_unique<test_support::HttpsTestServer>(dir);
  } catch (const std::exception& e) {
    return util::fail(std::string("the model host cannot start: ") + e.what());
  }
  // Pieces with a pause, so that a page sees the download's progress.
  test_support::Route route;
  route.body = archive.build();
  // About 20 pieces. A 10,000-byte archive goes out in 500-byte pieces, and a body under 20 bytes
  // goes out one byte at a time.
  route.piece = std::max<std::size_t>(route.body.size() / 20, 1);
  route.pause = std::chrono::milliseconds(20);
  server->route(std::string(models::kParakeetV3ArchivePath), std::move(route));
  return std::unique_ptr<ModelHost>(new ModelHost(std::move(server)));
}

std::string ModelHost::base_url() const { return server_->base_url(); }

fs::path ModelHost::ca_file() const { return server_->ca_file(); }

// Counts only requests for the archive's path.
std::size_t ModelHost::archive_requests() const {
  std::size_t count = 0;
  for (const auto& request : server_->requests())
    if (request.path == models::kParakeetV3ArchivePath) ++count;
  return count;
}

}  // namespace murmel::devbridge
