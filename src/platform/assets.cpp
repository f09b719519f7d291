/*
 * Serves the embedded page files. find normalises the path, binary-searches the path-sorted table,
 * and under the mutex either returns the cached bytes or decompresses the brotli stream once and
 * caches it. mime_type_for picks a content type from the lowercased extension, and
 * brotli_decompress checks both the decoder's result and the exact length.
 */
#include "platform/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace murmel::platform {
namespace {

// Writes the lowercased extension after the last '/' and '.' into the caller's buffer, so the
// returned view lives only as long as that buffer. No dot, or an extension over 16 characters,
// yields an empty view that matches no table entry; "img/Logo.PNG" gives "png" and "a.b/c" gives
// empty.
std::string_view lower_extension(std::string_view name, std::array<char, 16>& buffer) {
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  auto ext = name.substr(dot + 1);
  if (ext.size() > buffer.size()) return {};
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = ext[i];
    buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {buffer.data(), ext.size()};
}

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
      {"map", "application/json"},  {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/x-icon"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},           {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},         {"wav", "audio/wav"},
      {"webmanifest", "application/manifest+json"},
  };
  std::array<char, 16> buffer{};
  auto ext = lower_extension(file_name, buffer);
  for (const auto& [e, mime] : kTypes)
    if (e == ext) return mime;
  return "application/octet-stream";
}

util::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t size) {
  // The output is sized to the expected length up front; written starts as that capacity and comes
  // back as the bytes produced, so a stream that is too short is caught by the length check.
  std::string out(size, '\0');
  std::size_t written = size;
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &written,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return util::fail("the stored page data is damaged");
  if (written != size) return util::fail("the stored page data has the wrong length");
  return out;
}

EmbeddedAssets::EmbeddedAssets(EmbeddedAssetTable table) : table_(table) {}

std::size_t EmbeddedAssets::compressed_size() const {
  std::size_t total = 0;
  for (const auto& asset : table_) total += asset.compressed_size;
  return total;
}

std::optional<util::Result<Asset>> EmbeddedAssets::find(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  // The lookup relies on the table being sorted by path. lower_bound finds the first entry not
  // less than path, so the exact comparison that follows rejects near misses.
  auto it = std::lower_bound(table_.begin(), table_.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == table_.end() || it->path != path) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto cached = cache_.find(it->path);
  if (cached != cache_.end()) return util::Result<Asset>(Asset{it->mime, cached->second});
  auto bytes = brotli_decompress({it->compressed, it->compressed_size}, it->size);
  if (!bytes) return util::Result<Asset>(util::fail(std::string(path) + ": " + bytes.error()));
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  // The cache is keyed by the table's own path view, which outlives the call, not by the caller's
  // path; a failed decompression is not cached and is tried again on the next request.
  cache_.emplace(it->path, shared);
  return util::Result<Asset>(Asset{it->mime, std::move(shared)});
}

}  // namespace murmel::platform
