/*
 * Fakes the Paths interface with folders under a fresh temporary root made by mkdtemp, which the
 * destructor removes with everything in it; exe/ is created at once, while data/ and logs/ are
 * only named.
 */
#include "platform/fake/temp_paths.h"

#include <cstdlib>
#include <string>

namespace murmel::platform::fake {

TempPaths::TempPaths(std::filesystem::path resources) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "murmel-test-XXXXXX").string();
  // When mkdtemp fails, root_ stays empty and the paths below become relative to the working
  // directory.
  if (char* made = ::mkdtemp(tmpl.data())) root_ = made;
  std::filesystem::create_directories(root_ / "exe");
  // An empty argument means exe/resources inside the temporary root.
  resources_ = resources.empty() ? root_ / "exe" / "resources" : std::move(resources);
}

TempPaths::~TempPaths() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

util::Result<std::filesystem::path> TempPaths::app_data_dir() const {
  if (fail_data_dir_) return util::fail("unknown path");
  return root_ / "data";
}

util::Result<std::filesystem::path> TempPaths::app_log_dir() const { return root_ / "logs"; }

util::Result<std::filesystem::path> TempPaths::resource_dir() const { return resources_; }

std::filesystem::path TempPaths::executable_dir() const { return root_ / "exe"; }

}  // namespace murmel::platform::fake
