#pragma once
// Runs a program with arguments (no shell) and collects what it prints.
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::test_support {

struct CommandOutput {
  int exit_code = -1;
  std::string output;  // standard output and standard error, interleaved
};

// argv[0] is looked up on PATH. Fails only when the program cannot be started.
util::Result<CommandOutput> run_command(const std::vector<std::string>& argv);

}  // namespace murmel::test_support
