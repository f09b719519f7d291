#pragma once
// copy_dir_recursive: copies a folder tree; links (also links to folders)
// are copied as the files they lead to.
#include <filesystem>

#include "util/result.h"

namespace murmel::models {

// Creates `target` (with missing parents) and copies every entry of `source`
// into it, replacing existing files. The first file-system error ends the
// copy and is returned; what was copied before stays.
util::Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace murmel::models
