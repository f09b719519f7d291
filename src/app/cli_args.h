#pragma once
// The command line of `murmel`: five long switches and the help flag.
#include <optional>
#include <string>
#include <vector>

namespace murmel::app {

struct CliArgs {
  bool start_hidden = false;
  bool no_tray = false;
  bool toggle_transcription = false;
  bool cancel = false;
  bool debug = false;
  // The arguments as given (after the program path): what a second launch
  // hands to the running instance.
  std::vector<std::string> raw;

  bool operator==(const CliArgs&) const = default;
};

// What parsing decided: run with `args`, or end at once with `exit_status`
// after writing `out` to standard output and `err` to standard error.
struct CliOutcome {
  std::optional<CliArgs> args;
  int exit_status = 0;
  std::string out;
  std::string err;
};

// `argv` without the program path. Help: status 0 and the help text on
// standard output; any other failure: status 2, the error and the usage
// line on standard error.
CliOutcome parse_cli(const std::vector<std::string>& arguments);

}  // namespace murmel::app
