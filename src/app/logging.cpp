/*
 * Sets up and flushes the program's logging. The console filter is read from an environment
 * variable; start_logging creates the folder, adds the console and file sinks and installs the
 * filters. flush_logging writes everything out before the process leaves.
 */
#include "app/logging.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "util/log.h"
#include "util/log_console_sink.h"
#include "util/log_file_sink.h"
#include "util/quoted_path.h"

namespace murmel::app {

std::shared_ptr<const log::ConsoleFilter> console_filter_from_environment() {
  std::optional<std::string> value;
  // An unset variable leaves `value` empty; a variable set to an empty text is passed on as an
  // empty string.
  if (const char* text = std::getenv(log::kConsoleFilterVariable)) value = std::string(text);
  return std::make_shared<const log::ConsoleFilter>(log::ConsoleFilter::from_value(value));
}

util::Status start_logging(std::shared_ptr<const log::ConsoleFilter> console, const std::filesystem::path& log_dir) {
  std::error_code ec;
  // An existing folder is no error; only a real failure fills `ec`.
  std::filesystem::create_directories(log_dir, ec);
  if (ec) return util::fail("cannot create the log folder " + util::quoted_path(log_dir) + ": " + ec.message());
  auto file = log::LogFileSink::open(log_dir / kLogFileName);
  if (!file) return util::fail(file.error());
  log::add_sink(std::make_shared<log::ConsoleSink>(*console));
  log::add_sink(*file);
  // The warning is read before the move below, because `console` no longer holds the filter
  // afterwards.
  const auto warning = console->warning();
  log::install_filters(std::move(console));
  if (warning) log::warn(kLibTarget, "{}", *warning);
  return util::ok();
}

void flush_logging() {
  // Every target writes into one shared sink: flushing one flushes all.
  log::get(kLibTarget)->flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace murmel::app
