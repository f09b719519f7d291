/*
 * Runs a private Xvfb as a child process, reads the display number it prints to a pipe, and stops
 * the server on destruction. The two free functions ask that server which window owns CLIPBOARD,
 * either once or by polling until a condition holds.
 */
#include "xvfb_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace m4a_test {

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  // Without a pipe nothing starts: pid_ stays -1 and the name stays empty.
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  // In the child, a failed exec ends with _exit(127), which skips the exit handlers and stdio
  // flushes copied from the parent.
  if (pid_ == 0) {
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The 100 ms poll keeps the ten-second deadline checked while Xvfb is still starting.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // The parent closed its write end above, so a child that dies gives end of file here instead
    // of a hang.
    if (::read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  // If nothing arrived before the deadline or end of file, name_ stays empty.
  if (!number.empty()) name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

unsigned long clipboard_owner(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0;
  Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False));
  XCloseDisplay(dpy);
  return owner;
}

bool wait_for_clipboard_owner(const std::string& display, const std::function<bool(unsigned long)>& accept,
                              std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!accept(clipboard_owner(display))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // accept is checked at least once, then every 5 ms until the bound passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace m4a_test
