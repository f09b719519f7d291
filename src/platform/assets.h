#pragma once
// Assets: the built pages carried inside the executable. Each file is stored
// brotli-compressed under its URL path; it is decompressed on its first
// request and kept, so the disk is never read for a page.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/result.h"

namespace murmel::platform {

// One file of a generated table.
struct EmbeddedAsset {
  std::string_view path;  // URL path, "/index.html"
  std::string_view mime;  // exact content type, "text/html"
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed, in bytes
};

// What the asset embedder generates: files sorted by path.
using EmbeddedAssetTable = std::span<const EmbeddedAsset>;

struct Asset {
  std::string_view mime;
  std::shared_ptr<const std::string> bytes;  // shared with the cache
};

class Assets {
 public:
  virtual ~Assets() = default;
  // The file for a URL path ("/" is "/index.html"). None for an unknown
  // path; an error when the stored file cannot be decompressed.
  virtual std::optional<util::Result<Asset>> find(std::string_view path) = 0;
};

// Assets over a generated table. Thread-safe.
class EmbeddedAssets final : public Assets {
 public:
  explicit EmbeddedAssets(EmbeddedAssetTable table);
  std::optional<util::Result<Asset>> find(std::string_view path) override;

  // Bytes of all compressed files together.
  std::size_t compressed_size() const;

 private:
  EmbeddedAssetTable table_;
  std::mutex mutex_;
  std::unordered_map<std::string_view, std::shared_ptr<const std::string>> cache_;
};

// The content type the embedder stores for a file name, by its extension.
std::string_view mime_type_for(std::string_view file_name);

// Decompresses one brotli stream whose decompressed size is known.
util::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t size);

}  // namespace murmel::platform
