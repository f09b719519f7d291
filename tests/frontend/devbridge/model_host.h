#pragma once
// ModelHost: the catalogue's download host on 127.0.0.1: a stand-in model
// folder packed as the catalogue's archives are (one gzip-compressed tar
// holding the model's folder) and served over HTTPS at the catalogue's path,
// with an authority of its own that the downloads are told to trust.
#include <filesystem>
#include <memory>
#include <string>

#include "util/result.h"

namespace murmel::test_support {
class HttpsTestServer;
}

namespace murmel::devbridge {

class ModelHost {
 public:
  // Packs `model_folder` under the built-in model's folder name; the
  // authority's file goes into `dir`.
  static util::Result<std::unique_ptr<ModelHost>> start(const std::filesystem::path& model_folder,
                                                        const std::filesystem::path& dir);
  ~ModelHost();
  ModelHost(const ModelHost&) = delete;
  ModelHost& operator=(const ModelHost&) = delete;

  std::string base_url() const;  // "https://127.0.0.1:<port>"
  std::filesystem::path ca_file() const;
  // Requests for the archive so far.
  std::size_t archive_requests() const;

 private:
  explicit ModelHost(std::unique_ptr<test_support::HttpsTestServer> server);
  std::unique_ptr<test_support::HttpsTestServer> server_;
};

}  // namespace murmel::devbridge
