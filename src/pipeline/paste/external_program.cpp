/*
 * Runs the paste program through posix_spawn and captures its standard output and error through
 * pipes whose read ends are non-blocking. A poll loop wakes on output, on the child's exit through
 * a pidfd, or on a timeout, and drains both pipes each time, so the child never stalls on a full
 * pipe. At the deadline the whole process group is killed and reaped. Otherwise the exit status
 * picks success or one of two messages that carry the trimmed outputs.
 */
#include "pipeline/paste/external_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <optional>

#include "util/scope_guard.h"
#include "util/utf8.h"

extern char** environ;

namespace murmel::pipeline::paste {
namespace {

// Owns a descriptor and closes it on destruction, so every early return closes the pipe ends; a
// moved-from Fd holds -1.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd = std::exchange(other.fd, -1);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Captured {
  Fd fd;
  std::string bytes;
  bool open() const { return fd.fd >= 0; }
};

// Reads what is there now; closes at end of file. Bytes past `cap` are dropped.
void drain(Captured& out, std::size_t cap) {
  std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t n = ::read(out.fd.fd, buffer.data(), buffer.size());
    if (n > 0) {
      const std::size_t room = cap > out.bytes.size() ? cap - out.bytes.size() : 0;
      out.bytes.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    out.fd.reset();  // end of file, or an error that ends the capture
    return;
  }
}

// Decodes lossily first, then trims the ASCII white space set from both ends; all-space output
// gives an empty string.
std::string trimmed(std::string_view bytes) {
  std::string text = util::utf8_lossy(bytes);
  const char* space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// 30000 ms gives "30s"; 1500 ms gives "1500ms".
std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

}  // namespace

util::Status run_external_program(const std::string& program, const std::string& argument,
                                  const ExternalProgramLimits& limits) {
  const auto start_failed = [&](std::string why) {
    return util::fail(fmt::format("Failed to execute external script '{}': {}", program, why));
  };
  // A NUL inside either string would silently cut the C string seen by the child, so such input is
  // refused before anything is opened.
  if (argument.find('\0') != std::string::npos || program.find('\0') != std::string::npos) {
    return start_failed("the text contained a null byte");
  }

  int out_pipe[2], err_pipe[2];
  // Close-on-exec on both ends; non-blocking so drain stops at EAGAIN instead of waiting.
  if (::pipe2(out_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return start_failed(std::strerror(errno));
  Captured out{Fd(out_pipe[0]), {}};
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return start_failed(std::strerror(errno));
  Captured err{Fd(err_pipe[0]), {}};
  Fd err_write(err_pipe[1]);
  // The child's ends block like ordinary output.
  ::fcntl(out_write.fd, F_SETFL, 0);
  ::fcntl(err_write.fd, F_SETFL, 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  util::ScopeGuard actions_guard([&] { posix_spawn_file_actions_destroy(&actions); });
  // Standard input is /dev/null, so a program that reads it gets end of file at once.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, STDERR_FILENO);
  // Nothing else of ours reaches the program, whether or not it was opened close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  util::ScopeGuard attr_guard([&] { posix_spawnattr_destroy(&attr); });
  // The child starts with an empty signal mask and default handling of SIGPIPE, SIGINT and
  // SIGTERM, whatever this process has set; process group 0 makes the child lead a group named by
  // its pid, which kill(-pid) relies on.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Copies, because argv needs non-const char pointers.
  std::string path = program;
  std::string arg = argument;
  char* argv[] = {path.data(), arg.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number rather than setting errno.
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  if (spawned != 0) return start_failed(std::strerror(spawned));
  // The parent's write ends must be closed, or the read ends would never see end of file.
  out_write.reset();
  err_write.reset();

  // The child's exit wakes poll through a pidfd; without one, poll wakes
  // every 10 ms to ask.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  std::optional<int> status;
  while (!status) {
    int wstatus = 0;
    // The exit is checked before the deadline on each turn, so a child reaped here never counts as
    // timed out.
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) {
      status = wstatus;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);
      // Reaps the killed child, retrying on EINTR, so it does not stay a zombie; its captured
      // output is not reported.
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      return start_failed("timed out after " + duration_text(limits.time_limit) + ", its process group was killed");
    }
    // At most three entries: the two open pipes and the pidfd.
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    for (Captured* c : {&out, &err}) {
      if (c->open()) fds[count++] = pollfd{c->fd.fd, POLLIN, 0};
    }
    if (pidfd.fd >= 0) fds[count++] = pollfd{pidfd.fd, POLLIN, 0};
    // One extra millisecond so poll does not wake just before the deadline and spin: 2.5 ms left
    // truncates to 2 and becomes 3. The wait is at most 60 s, and 10 ms without a pidfd.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (pidfd.fd < 0) wait = std::min<long long>(wait, 10);
    ::poll(fds.data(), count, static_cast<int>(std::min<long long>(wait, 60'000)));
    for (Captured* c : {&out, &err}) {
      // Both pipes are drained after every poll, whatever poll returned; drain returns as soon as
      // a pipe is empty.
      if (c->open()) drain(*c, limits.output_cap);
    }
  }
  // What the program wrote before it ended; a background child still holding
  // the pipes does not keep us waiting.
  for (Captured* c : {&out, &err}) {
    if (c->open()) drain(*c, limits.output_cap);
  }

  // Success ignores whatever the program wrote.
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
  if (WIFEXITED(*status)) {
    return util::fail(fmt::format("External script '{}' failed with exit code {}. stderr: {}, stdout: {}", program,
                                  WEXITSTATUS(*status), trimmed(err.bytes), trimmed(out.bytes)));
  }
  // Any status that is not a normal exit is reported as ended by a signal.
  return util::fail(fmt::format("External script '{}' was ended by signal {}. stderr: {}, stdout: {}", program,
                                WTERMSIG(*status), trimmed(err.bytes), trimmed(out.bytes)));
}

}  // namespace murmel::pipeline::paste
