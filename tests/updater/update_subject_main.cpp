// The shell's program built for the restart test: the same start-up, with
// its updates served by the test's HTTPS server and signed by the test's
// key, which the environment names (MURMEL_TEST_UPDATE_ENDPOINT,
// MURMEL_TEST_UPDATE_PUBKEY, MURMEL_TEST_UPDATE_CA). The product's own
// program reads none of these.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli_args.h"
#include "app/run.h"
#include "app/updater/update_configuration.h"

namespace {
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  murmel::app::replace_update_source({environment("MURMEL_TEST_UPDATE_ENDPOINT"),
                                      environment("MURMEL_TEST_UPDATE_PUBKEY"),
                                      environment("MURMEL_TEST_UPDATE_CA")});
  auto outcome = murmel::app::parse_cli(std::vector<std::string>(argv + 1, argv + argc));
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  if (!outcome.args) return outcome.exit_status;
  return murmel::app::run(*outcome.args);
}
