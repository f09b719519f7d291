/*
 * Turns the arguments after the program path into a CliOutcome using CLI11. Five flags are bound
 * straight into the fields of a local CliArgs. Help ends with status 0 and the help text, and any
 * parse error ends with status 2 and a usage message. On success the outcome carries the flags
 * together with the raw arguments a second launch forwards.
 */
#include "app/cli_args.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace murmel::app {
namespace {

constexpr const char* kAbout = "Murmel - transforma a fala em texto clínico, sem internet";
constexpr const char* kUsage = "Usage: murmel [OPTIONS]";

CliOutcome usage_error(const std::string& message) {
  CliOutcome outcome;
  outcome.exit_status = 2;
  // Matches the layout of CLI11's own errors: the message, the usage line and a pointer to --help.
  outcome.err = "error: " + message + "\n\n" + kUsage + "\n\nFor more information, try '--help'.\n";
  return outcome;
}

}  // namespace

CliOutcome parse_cli(const std::vector<std::string>& arguments) {
  CliArgs args;
  CLI::App cli(kAbout, "murmel");
  cli.set_help_flag();  // added again below, so it is listed after the switches
  struct Switch {
    const char* name;
    bool* field;
    const char* help;
  };
  const Switch switches[] = {
      {"--start-hidden", &args.start_hidden, "Start with the main window hidden"},
      {"--no-tray", &args.no_tray, "Disable the system tray icon"},
      {"--toggle-transcription", &args.toggle_transcription, "Toggle transcription on/off (sent to running instance)"},
      {"--cancel", &args.cancel, "Cancel the current operation (sent to running instance)"},
      {"--debug", &args.debug, "Enable debug mode with verbose logging"},
  };
  // Throw makes a switch given twice a parse error instead of a silent repeat.
  for (const auto& s : switches) cli.add_flag(s.name, *s.field, s.help)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  cli.set_help_flag("-h,--help", "Print help");

  // Switches take no value: "--no-tray=1" is refused before the parser
  // could read it as a value.
  for (const auto& a : arguments) {
    if (a.starts_with("--") && a.find('=') != std::string::npos)
      return usage_error("unexpected value for '" + a.substr(0, a.find('=')) + "' found; no more were expected");
  }

  // CLI11's vector overload of parse expects the arguments last-first, so they are reversed before
  // being passed.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    CliOutcome outcome;
    outcome.out = cli.help();
    return outcome;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  args.raw = arguments;
  CliOutcome outcome;
  outcome.args = std::move(args);
  return outcome;
}

}  // namespace murmel::app
