#pragma once
// Updater: the signed self-update of the installation folder. A check reads
// the update manifest and compares versions; an offer is then downloaded,
// its signature checked against the configured public key, and installed in
// place of the running folder. Restarting is the caller's part.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/result.h"

namespace murmel::platform {

// What a check found newer than the running version.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  // The package for this platform and its signature, as the manifest has them.
  std::string url;
  std::string signature;
};

struct UpdaterConfig {
  // The manifest's address (https, path "/update.json").
  std::string endpoint;
  // The minisign public key as the base64 text of its two-line key file.
  std::string pubkey;
  // The version the program is built as.
  std::string current_version;
  // The folder that holds the executable and its resources/.
  std::filesystem::path install_dir;
  // The executable's file name inside it; a package without it is refused.
  std::string executable_name;
  // Trusted certificate authorities as a PEM file; empty: the system's.
  std::filesystem::path ca_file;
};

class Updater {
 public:
  // Length of each received piece, and the whole length when announced.
  using Progress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
  using Finished = std::function<void()>;
  virtual ~Updater() = default;

  // None when the manifest names no newer version. A newer version without
  // a package for this platform is an error whose text says "fallback platforms".
  virtual util::Result<std::optional<UpdateOffer>> check() = 0;
  // Downloads and verifies the package, then puts it in place of the
  // installation folder. On any failure the running installation is left
  // as it was.
  virtual util::Status download_and_install(const UpdateOffer& offer, const Progress& on_chunk,
                                            const Finished& on_download_finished) = 0;
};

// Builds an updater from its configuration, or says why none can be had.
using UpdaterFactory = std::function<util::Result<std::shared_ptr<Updater>>()>;

}  // namespace murmel::platform
