/*
 * Checks an HTTPS manifest for a newer version and downloads, verifies and installs its package.
 * make_signed_updater validates the configuration once and builds a SignedUpdater. Its check()
 * fetches and parses the manifest, and offers the package only when the manifest's version is
 * above the running one. download_and_install streams the package into a DownloadFile beside the
 * installation, feeding each piece to the minisign check. It calls install_package only after the
 * file is closed and the signature is verified.
 */
#include "platform/linux/signed_updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/bounded_https_get.h"
#include "platform/linux/minisign.h"
#include "platform/linux/semantic_version.h"
#include "platform/linux/update_installer.h"
#include "platform/linux/update_manifest.h"

namespace murmel::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

// A file beside the installation (same file system, same permissions as the
// swap needs), removed when it goes.
class DownloadFile {
 public:
  static util::Result<std::unique_ptr<DownloadFile>> create(const fs::path& install_dir) {
    // A trailing slash leaves no filename, so the parent is taken: "/opt/app/" and "/opt/app" both
    // give "/opt/.app.update-XXXXXX", a hidden sibling of the folder.
    fs::path dir = install_dir.has_filename() ? install_dir : install_dir.parent_path();
    std::string name = (dir.parent_path() / ("." + dir.filename().string() + ".update-XXXXXX")).string();
    // mkostemp replaces the six X in `name` in place and creates the file exclusively, with
    // close-on-exec.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return util::fail("cannot create the download file: " + std::string(std::strerror(errno)));
    return std::unique_ptr<DownloadFile>(new DownloadFile(fd, name));
  }
  // The file is unlinked on every destruction, success or failure, so its path can be used only
  // while this object lives.
  ~DownloadFile() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Loops because write may accept fewer bytes than asked, and retries after EINTR.
  util::Status write(std::span<const char> bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return util::fail("cannot write the download file: " + std::string(std::strerror(errno)));
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return util::ok();
  }
  util::Status close() {
    // fd_ is cleared before closing so the destructor does not close it a second time, even when
    // close fails.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return util::fail("cannot write the download file: " + std::string(std::strerror(errno)));
    return util::ok();
  }
  const fs::path& path() const { return path_; }

 private:
  DownloadFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  fs::path path_;
};

class SignedUpdater final : public Updater {
 public:
  SignedUpdater(UpdaterConfig config, MinisignPublicKey key, SemanticVersion current)
      : config_(std::move(config)), key_(key), current_(std::move(current)) {
    http_.ca_file = config_.ca_file;
  }

  util::Result<std::optional<UpdateOffer>> check() override {
    auto text = bounded_https_text(config_.endpoint, kManifestLimit, http_);
    if (!text) return util::fail("cannot fetch the update manifest: " + text.error());
    auto manifest = UpdateManifest::parse(*text);
    if (!manifest) return util::fail(manifest.error());
    // An equal or older version is not an error: the result holds no offer.
    if (manifest->version <= current_) return std::optional<UpdateOffer>();
    auto package = manifest->package_for(kUpdatePlatform);
    if (!package) return util::fail(package.error());
    return std::optional<UpdateOffer>(UpdateOffer{manifest->version_text, manifest->notes, manifest->pub_date,
                                                  package->url, package->signature});
  }

  util::Status download_and_install(const UpdateOffer& offer, const Progress& on_chunk,
                                    const Finished& on_download_finished) override {
    // Everything about the signature that needs no package byte is settled first.
    auto signature = MinisignSignature::parse(offer.signature);
    if (!signature) return util::fail(signature.error());
    auto check = StreamingSignatureCheck::start(key_, *signature);
    if (!check) return util::fail(check.error());

    auto file = DownloadFile::create(config_.install_dir);
    if (!file) return util::fail(file.error());
    std::optional<std::uint64_t> total;
    BoundedGet request;
    request.url = offer.url;
    request.limit = kPackageLimit;
    request.options = http_;
    // total stays empty when the response gives no length, and on_chunk then receives it empty.
    request.on_length = [&total](std::optional<std::uint64_t> length) { total = length; };
    // Each piece reaches the signature check before it is written, so the check covers exactly the
    // bytes in the file; a failed write returns its status to bounded_https_get.
    request.on_data = [&](std::span<const char> piece) {
      check->update(piece);
      if (auto written = (*file)->write(piece); !written) return written;
      if (on_chunk) on_chunk(piece.size(), total);
      return util::ok();
    };
    if (auto got = bounded_https_get(request); !got) return util::fail("cannot download the update: " + got.error());
    if (on_download_finished) on_download_finished();
    // The file is closed before the signature verdict, so a write error is reported on its own;
    // nothing is installed unless both succeed.
    if (auto closed = (*file)->close(); !closed) return closed;
    if (auto verified = check->finish(); !verified) return verified;
    return install_package((*file)->path(), config_.install_dir, config_.executable_name);
  }

 private:
  UpdaterConfig config_;
  MinisignPublicKey key_;
  SemanticVersion current_;
  models::HttpOptions http_;
};

}  // namespace

util::Result<std::shared_ptr<Updater>> make_signed_updater(const UpdaterConfig& config) {
  // Checks run in this order: key present, key parses, https endpoint, own version, then
  // installation folder and executable name.
  if (config.pubkey.empty()) return util::fail("no public key configured");
  auto key = MinisignPublicKey::parse(config.pubkey);
  if (!key) return util::fail(key.error());
  if (!config.endpoint.starts_with("https://")) return util::fail("the update endpoint must be an https address");
  auto current = SemanticVersion::parse(config.current_version);
  if (!current) return util::fail("own version: " + current.error());
  if (config.install_dir.empty() || config.executable_name.empty())
    return util::fail("no installation folder known");
  return std::shared_ptr<Updater>(std::make_shared<SignedUpdater>(config, *key, *current));
}

}  // namespace murmel::platform::linux_impl
