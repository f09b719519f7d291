#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_args.h"
#include "app/run.h"

int main(int argc, char** argv) {
  // A closed standard output or error must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  auto outcome = murmel::app::parse_cli(std::vector<std::string>(argv + 1, argv + argc));
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  if (!outcome.args) return outcome.exit_status;
  return murmel::app::run(*outcome.args);
}
