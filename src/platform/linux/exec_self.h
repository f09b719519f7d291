#pragma once
// Runs this program's executable again in place of the current process.
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::platform::linux_impl {

// execv of the running executable with `args` (argv[1..]) after its own
// path as argv[0]. Returns only on failure.
util::Status exec_self(const std::vector<std::string>& args);

}  // namespace murmel::platform::linux_impl
