/*
 * Spawns a program found on PATH with stdout and stderr both sent into one pipe, reads that pipe
 * to its end, then reaps the child and returns its exit code with the collected text.
 */
#include "support/run_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace murmel::test_support {

util::Result<CommandOutput> run_command(const std::vector<std::string>& argv) {
  if (argv.empty()) return util::fail("no program given");
  int fds[2];
  if (pipe(fds) != 0) return util::fail(std::string("pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // In the child the pipe survives only as fds 1 and 2; its read end and the spare write end are
  // closed.
  posix_spawn_file_actions_addclose(&actions, fds[1]);

  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers but does not modify the arguments.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so read sees end of file once the child's copies close.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return util::fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  }

  CommandOutput out;
  char buf[4096];
  // The pipe is drained before waitpid, so a child that fills it is not left blocked; EINTR
  // retries, while end of file or any other error ends the loop.
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 when the child did not exit normally, as when killed by a signal.
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace murmel::test_support
