/*
 * Replaces an installation folder with the contents of a tar.gz package. The package is unpacked
 * into a sibling "<name>.new" folder and checked for the named executable. Then the previous
 * "<name>.old" is deleted, the installation is renamed to "<name>.old", and the staged folder is
 * renamed into its place. Each failure before the second rename removes the staged folder and
 * leaves the installation as it was; a failed second rename moves the old folder back.
 */
#include "platform/linux/update_installer.h"

#include <unistd.h>

#include <system_error>

#include "models/archive_extractor.h"

namespace murmel::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

// Works from the folder's own name even with a trailing slash: both "/opt/murmel/" and
// "/opt/murmel" give "/opt/murmel.new".
fs::path with_suffix(const fs::path& dir, const char* suffix) {
  fs::path clean = dir;
  if (!clean.has_filename()) clean = clean.parent_path();  // "/opt/murmel/"
  return clean.parent_path() / (clean.filename().string() + suffix);
}

// A missing folder is not an error, since remove_all then simply removes nothing.
util::Status remove_tree(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return util::fail("cannot remove " + dir.string() + ": " + ec.message());
  return util::ok();
}

}  // namespace

fs::path staged_dir(const fs::path& install_dir) { return with_suffix(install_dir, ".new"); }
fs::path replaced_dir(const fs::path& install_dir) { return with_suffix(install_dir, ".old"); }

util::Status install_package(const fs::path& package, const fs::path& install_dir, std::string_view executable_name) {
  const fs::path staged = staged_dir(install_dir);
  const fs::path replaced = replaced_dir(install_dir);

  // A leftover of an interrupted attempt.
  if (auto removed = remove_tree(staged); !removed) return removed;
  std::error_code ec;
  fs::create_directory(staged, ec);
  if (ec) return util::fail("cannot create " + staged.string() + ": " + ec.message());
  // Sets mode 0755 explicitly, so the staged folder's mode does not depend on the umask.
  fs::permissions(staged, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);

  if (auto unpacked = models::extract_tar_gz(package, staged); !unpacked) {
    remove_tree(staged);
    return util::fail("cannot unpack the update: " + unpacked.error());
  }
  const fs::path executable = staged / executable_name;
  // symlink_status, so a link carrying the executable's name is refused rather than followed;
  // access checks that this process can run the file.
  if (!fs::is_regular_file(fs::symlink_status(executable, ec)) || ::access(executable.c_str(), X_OK) != 0) {
    remove_tree(staged);
    return util::fail("the update holds no program \"" + std::string(executable_name) + "\"");
  }

  // The folder an earlier update set aside; the program now running came
  // from the installation itself.
  if (auto removed = remove_tree(replaced); !removed) {
    remove_tree(staged);
    return removed;
  }
  // The folder being replaced and the one set aside are siblings, so each rename only moves an
  // entry within the same parent folder.
  fs::rename(install_dir, replaced, ec);
  if (ec) {
    remove_tree(staged);
    return util::fail("cannot move the installation aside: " + ec.message());
  }
  fs::rename(staged, install_dir, ec);
  if (ec) {
    const std::string reason = ec.message();
    std::error_code back;
    fs::rename(replaced, install_dir, back);
    remove_tree(staged);
    if (back) return util::fail("cannot put the update in place (" + reason + ") nor the installation back: " +
                                back.message());
    return util::fail("cannot put the update in place: " + reason);
  }
  return util::ok();
}

}  // namespace murmel::platform::linux_impl
