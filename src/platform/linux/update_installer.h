#pragma once
// Puts a verified package in place of the installation folder: unpacked
// into "<install>.new" with the model archives' entry rules, then swapped
// in with two renames, the running folder kept as "<install>.old". Until
// the second rename the installation is untouched, and a failed second
// rename puts it back.
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace murmel::platform::linux_impl {

// `package`: a verified tar.gz of the whole folder (entries relative to it).
// A package without `executable_name` as an executable file is refused.
util::Status install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             std::string_view executable_name);

// "<install>.new" and "<install>.old".
std::filesystem::path staged_dir(const std::filesystem::path& install_dir);
std::filesystem::path replaced_dir(const std::filesystem::path& install_dir);

}  // namespace murmel::platform::linux_impl
