/*
 * Copies a folder tree depth first: each real folder is created at the target and filled by a
 * recursive call, any other entry goes through copy_file, and the first error, at any depth, ends
 * the whole copy.
 */
#include "models/copy_dir.h"

#include <system_error>

namespace murmel::models {

namespace fs = std::filesystem;

util::Status copy_dir_recursive(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return util::fail(ec.message());
  fs::directory_iterator it(source, ec);
  if (ec) return util::fail(ec.message());
  // An error from increment leaves ec set; the loop ends and the check after it reports that
  // error.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (ec) return util::fail(ec.message());
    fs::path entry_target = target / it->path().filename();
    // Entries are judged by symlink_status, so only real folders recurse; a link, even one to a
    // folder, takes the copy_file branch.
    if (fs::is_directory(status)) {
      if (auto nested = copy_dir_recursive(it->path(), entry_target); !nested) return nested;
    } else {
      fs::copy_file(it->path(), entry_target, fs::copy_options::overwrite_existing, ec);
      if (ec) return util::fail(ec.message());
    }
  }
  if (ec) return util::fail(ec.message());
  return util::ok();
}

}  // namespace murmel::models
