/*
 * Starts a private X desktop for tests, in a fixed order: the Xvfb member comes up first, then a
 * dbus-daemon session bus whose address is read back through a pipe, then openbox, which is polled
 * with wmctrl until it answers. Any failed step returns from the constructor early and leaves a
 * message in error_, which ok() reports. environment() puts the display, the bus address and the
 * toolkit settings together, and run() starts tools with them layered over this process's own
 * environment, capturing standard output in a temporary file. shared_desktop keeps a single
 * instance until the program exits.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace murmel::test_app {
namespace {

// The pointers point into the strings' own buffers, so args must outlive the returned vector and
// must not be resized meanwhile; the trailing null is the terminator exec expects.
std::vector<char*> as_argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts from this process's environment; each extra "KEY=value" first removes any entry with the
// same key, so the extra value wins.
std::vector<std::string> with_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& entry : extra) {
    // The key keeps its '=', so "DISPLAY=" removes "DISPLAY=:1" but leaves an entry such as
    // "DISPLAYX=...".
    const auto key = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& existing) { return existing.starts_with(key); });
    env.push_back(entry);
  }
  return env;
}

// Standard output goes to out_fd when one is given, otherwise to /dev/null; standard error always
// goes to /dev/null. posix_spawnp searches PATH, and -1 means the start failed.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env, int out_fd) {
  auto argv = as_argv(args);
  // A copy is needed because as_argv wants mutable strings, and the pointers must stay valid until
  // posix_spawnp returns.
  auto owned_env = env;
  auto envp = as_argv(owned_env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Polls 200 times at 10 ms, about two seconds in all, for an exit after SIGTERM, then forces
// SIGKILL and reaps with a blocking wait.
void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

DesktopSession::DesktopSession() {
  if (!x_.ok()) {
    error_ = x_.error();
    return;
  }
  // The session bus: its address comes on the pipe once it listens.
  int fds[2];
  // With O_CLOEXEC neither end leaks into children; the dup2 copy onto fd 1 does not inherit the
  // flag, so the daemon keeps only its standard output.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, with_environment({}), fds[1]);
  ::close(fds[1]);
  std::string address;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bus_pid_ > 0 && address.find('\n') == std::string::npos) {
    // The poll timeout is recomputed on each pass, so partial reads still share a single 20-second
    // budget.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    address.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (address.find('\n') == std::string::npos) {
    error_ = "dbus-daemon did not report its address";
    return;
  }
  // The address is the first line, without its newline.
  bus_address_ = address.substr(0, address.find('\n'));

  wm_pid_ = spawn({"openbox"}, with_environment(environment()), -1);
  if (wm_pid_ <= 0) {
    error_ = "cannot start openbox";
    return;
  }
  // Ready once the window manager answers for itself.
  for (int i = 0; i < 2000; ++i) {
    if (run({"wmctrl", "-m"}).status == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error_ = "openbox did not start";
}

DesktopSession::~DesktopSession() {
  stop(wm_pid_);
  stop(bus_pid_);
}

std::vector<std::string> DesktopSession::environment() const {
  return {"DISPLAY=" + x_.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "GDK_BACKEND=x11",
          "LIBGL_ALWAYS_SOFTWARE=1", "NO_AT_BRIDGE=1"};
}

DesktopSession::Output DesktopSession::run(const std::vector<std::string>& args) const {
  // mkstemp replaces the XXXXXX in place, so the name must be a writable array.
  char name[] = "/tmp/murmel-desktop-out-XXXXXX";
  const int fd = ::mkstemp(name);
  Output output;
  if (fd < 0) return output;
  const pid_t pid = spawn(args, with_environment(environment()), fd);
  ::close(fd);
  int status = 0;
  // status stays -1 unless the tool exited normally, for example when a signal killed it.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) output.status = WEXITSTATUS(status);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  output.out = text.str();
  std::filesystem::remove(name);
  return output;
}

DesktopSession& shared_desktop() {
  // Lives until the programme ends; its destructor stops the servers.
  static DesktopSession desktop;
  return desktop;
}

}  // namespace murmel::test_app
