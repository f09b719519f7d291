#pragma once
// The updater of a Linux installation folder: manifest over HTTPS, package
// streamed to a temporary file beside the folder while its minisign
// signature is checked, then installed (see update_installer.h).
#include <cstdint>
#include <memory>

#include "platform/updater.h"

namespace murmel::platform::linux_impl {

inline constexpr std::uint64_t kManifestLimit = 1024 * 1024;          // 1 MiB
inline constexpr std::uint64_t kPackageLimit = 1024ull * 1024 * 1024;  // 1 GiB

// Fails without a public key ("no public key configured"), with a key that
// is not one, without an https endpoint or with an unreadable own version.
util::Result<std::shared_ptr<Updater>> make_signed_updater(const UpdaterConfig& config);

}  // namespace murmel::platform::linux_impl
