#pragma once
// The update manifest: {"version", "notes", "pub_date",
// "platforms": {"<os>-<arch>": {"url", "signature"}}}.
#include <map>
#include <string>
#include <string_view>

#include "platform/linux/semantic_version.h"
#include "util/result.h"

namespace murmel::platform::linux_impl {

// The platform key of this build.
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

struct UpdatePackage {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct UpdateManifest {
  std::string version_text;
  SemanticVersion version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, UpdatePackage> platforms;

  static util::Result<UpdateManifest> parse(std::string_view json);
  // This platform's package; the error text says "fallback platforms".
  util::Result<UpdatePackage> package_for(std::string_view platform) const;
};

}  // namespace murmel::platform::linux_impl
