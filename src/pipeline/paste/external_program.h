#pragma once
// The external paste program: started with exactly one argument, the text
// (no shell), in a process group of its own, standard input from /dev/null,
// its standard output and error captured, waited for under a time limit.
#include <chrono>
#include <cstddef>
#include <string>

#include "util/result.h"

namespace murmel::pipeline::paste {

struct ExternalProgramLimits {
  std::chrono::milliseconds time_limit{std::chrono::seconds(30)};
  std::size_t output_cap = 64 * 1024;  // bytes kept of each output; the rest is read and dropped
};

// Success when the program exits with 0. Errors:
//   "Failed to execute external script '{}': {}" (start failed, or it ran
//   past the time limit: its whole process group is killed, "timed out ...")
//   "External script '{}' failed with exit code {}. stderr: {}, stdout: {}"
//   (outputs decoded lossily as UTF-8 and trimmed of surrounding white space)
util::Status run_external_program(const std::string& program, const std::string& argument,
                                  const ExternalProgramLimits& limits = {});

}  // namespace murmel::pipeline::paste
