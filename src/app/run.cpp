/*
 * Runs the program from the parsed flags: the early layers and the portable folder, logging, the
 * single-instance claim, the core on the desktop layers, set-up posted to the main loop, the loop
 * itself, then shutdown and an optional new run. Set-up and later launches are posted, so they run
 * on the loop's thread. The guard is released only after shutdown, and the process ends through
 * std::_Exit.
 */
#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/app_second_launch.h"
#include "app/core.h"
#include "app/linux_platform.h"
#include "app/logging.h"
#include "app/second_instance.h"
#include "platform/paths.h"
#include "util/log.h"

namespace murmel::app {
namespace {

// A start-up failure: standard error (the user sees nothing else) and the log.
int fatal(const std::string& message) {
  // Printed with a newline and flushed at once, since the process may leave right after.
  std::fputs((message + "\n").c_str(), stderr);
  std::fflush(stderr);
  log::error(kLibTarget, "{}", message);
  return 1;
}

std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // A working folder that cannot be read becomes an empty string.
  return ec ? std::string() : cwd.string();
}

}  // namespace

int run(CliArgs args) {
  auto early = make_early_layers();
  platform::portable_data_dir().initialise(early.paths->executable_dir());

  auto console = console_filter_from_environment();
  auto log_dir = platform::resolve_log_dir(*early.paths);
  if (!log_dir) return fatal("error while building the application: no log folder: " + log_dir.error());
  if (auto started = start_logging(console, *log_dir); !started)
    return fatal("error while building the application: " + started.error());

  auto state = std::make_shared<platform::AppState>();
  AppSecondLaunch target(*state);
  std::shared_ptr<platform::MainLoop> loop = early.main_loop;

  platform::LaunchRequest self{args.raw, working_folder()};
  // A later launch is not handled in this callback; it is posted, so on_second_instance runs on
  // the main loop, and a failed post only drops that launch with a warning. `target` is captured
  // by reference and lives in this frame until the process leaves.
  auto claim = early.single_instance->claim(self, [loop, &target](platform::LaunchRequest request) {
    auto posted = loop->post([&target, request = std::move(request)] {
      on_second_instance(target, request.args, request.cwd);
    });
    if (!posted) log::warn(kSignalLogTarget, "Second launch dropped: {}", posted.error());
  });
  std::unique_ptr<platform::InstanceGuard> guard;
  // Four outcomes: no claim (carry on without second-launch handling), a failed hand-over (exit
  // 1), a launch handed to a running instance (exit 0), or a guard this process keeps.
  if (!claim) {
    log::warn(kLibTarget, "Starting without second-launch handling: {}", claim.error());
  } else if (claim->hand_over_error) {
    return fatal("Could not hand this launch to the running instance: " + *claim->hand_over_error);
  } else if (!claim->guard) {
    log::debug(kLibTarget, "Handed this launch to the running instance");
    return 0;
  } else {
    guard = std::move(claim->guard);
  }

  auto core = std::make_unique<Core>(*early.paths, make_desktop_layers(*early.paths, loop), loop, *state);
  const SetupFlags flags{args.start_hidden, args.no_tray, args.debug};
  // The job captures `core` and `flags` by reference; both live in this frame while the loop runs.
  // A set-up failure prints the error and ends the loop with status 1.
  auto posted = loop->post([&core, &flags, loop] {
    if (auto set_up = core->setup_app(flags); !set_up) {
      fatal(set_up.error());
      loop->exit(1);
    }
  });
  if (!posted) return fatal("Failed to setup app: " + posted.error());
  // The loop's status becomes the exit status; shutdown runs on this thread only after the loop
  // has ended.
  const int status = loop->run();
  core->shut_down();
  guard.reset();  // later launches start afresh from here on
  // run_program_again returns only on failure, so the error is logged and the log flushed here by
  // hand, because _Exit below skips any further cleanup.
  if (loop->restart_requested()) {
    auto restarted = run_program_again(args.raw);
    log::error(kLibTarget, "{}", restarted.error());
    flush_logging();
  }
  // Worker threads (model loads, downloads, the engine's pools) may still
  // run: leave without static destructors pulling their ground away.
  std::_Exit(status);
}

}  // namespace murmel::app
