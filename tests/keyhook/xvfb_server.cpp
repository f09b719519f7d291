/*
 * Starts a private Xvfb as a child process and learns its display number through the -displayfd
 * pipe. It also offers helpers that work on that display: exact key transitions through XTest, a
 * keysym-to-keycode lookup, and running xdotool with DISPLAY pointed at it. The constructor either
 * fills display_ or leaves an error_ text. The destructor stops and reaps the child only when
 * spawning succeeded. Each helper opens and closes its own connection, so it needs only the
 * display name.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace tobrin_keys::testing_x11 {
namespace {

// The result points into the strings of `args` and ends with nullptr, as exec-style argv and envp
// require; it stays valid only while `args` lives unchanged.
std::vector<char*> as_argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

XvfbServer::XvfbServer(const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
                                   "-screen", "0", screen};
  auto argv = as_argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(fds[0]);
    // posix_spawnp reports failure through its return value, not errno, hence strerror(rc).
    error_ = std::string("cannot start Xvfb (install the xvfb package): ") + std::strerror(rc);
    return;
  }
  // Xvfb writes the display number and a line end once it accepts clients.
  std::string number;
  // One 20 second budget for the whole read; each poll waits only for what is left of it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    // Zero means Xvfb closed its end before finishing a line.
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  auto end = number.find('\n');
  // A lone "\n" gives end == 0, which counts as no display.
  if (end == std::string::npos || end == 0) {
    error_ = "Xvfb did not report a display";
    return;
  }
  // Reading "3\n" yields ":3".
  display_ = ":" + number.substr(0, end);
}

XvfbServer::~XvfbServer() {
  // pid_ stays -1 when spawning failed; waitpid reaps the terminated child.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string send_keys(const std::string& display, const std::vector<KeySend>& keys) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return "cannot open " + display;
  std::string error;
  for (const auto& k : keys) {
    KeySym sym = XStringToKeysym(k.keysym);
    // An unknown name gives NoSymbol, and a keysym no key produces gives keycode 0; both end the
    // loop with an error.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0) {
      error = std::string("no key for ") + k.keysym;
      break;
    }
    XTestFakeKeyEvent(dpy, code, k.down ? True : False, CurrentTime);
  }
  // Events sent before an error are still flushed, and XSync waits until the server has handled
  // them before the connection closes.
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return error;
}

// Returns 0 both when the display cannot be opened and when no key has the keysym.
unsigned keycode_of(const std::string& display, const char* keysym) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0;
  KeySym sym = XStringToKeysym(keysym);
  unsigned code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  XCloseDisplay(dpy);
  return code;
}

int run_xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  auto argv = as_argv(all);
  std::vector<std::string> env_strings;
  // Every DISPLAY entry is dropped before the wanted one is appended, so xdotool sees exactly one.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_strings.emplace_back(*e);
  }
  env_strings.push_back("DISPLAY=" + display);
  auto envp = as_argv(env_strings);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // Termination by a signal, like a failed spawn or wait, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tobrin_keys::testing_x11
