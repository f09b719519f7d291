#pragma once
// A private desktop for the program's tests: Xvfb, a session bus and
// openbox as window manager, stopped when the object goes.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "../keyhook/xvfb_server.h"

namespace murmel::test_app {

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // DISPLAY, the session bus and the toolkit settings tests run with.
  std::vector<std::string> environment() const;
  const std::string& display() const { return x_.display(); }

  // Runs a desktop tool (xdotool, wmctrl, xwininfo, ...) against this
  // desktop; its standard output, and its exit status (-1: did not run).
  struct Output {
    int status = -1;
    std::string out;
  };
  Output run(const std::vector<std::string>& args) const;

 private:
  tobrin_keys::testing_x11::XvfbServer x_{"1920x1080x24"};
  pid_t bus_pid_ = -1;
  pid_t wm_pid_ = -1;
  std::string bus_address_;
  std::string error_;
};

// One desktop for the whole test programme, started at first use.
DesktopSession& shared_desktop();

}  // namespace murmel::test_app
