#pragma once
#include "app/cli_args.h"

namespace murmel::app {

// The whole program after the flags: portable folder, logging, the
// single-instance guard (a later launch hands itself over and ends here),
// the core, then the main loop until the application exits. Returns the
// process's exit status.
int run(CliArgs args);

}  // namespace murmel::app
