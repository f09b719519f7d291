#pragma once
// A private X server for the tests: Xvfb on a display it picks itself
// (-displayfd), stopped when the object goes. Never relies on an X server
// being there already.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tobrin_keys::testing_x11 {

class XvfbServer {
 public:
  // `screen`: Xvfb's size and depth of screen 0.
  explicit XvfbServer(const std::string& screen = "640x480x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

struct KeySend {
  const char* keysym;  // X keysym name, e.g. "Control_L", "KP_Enter"
  bool down;
};

// Sends exact key transitions through XTest (xdotool adds modifier presses
// and releases of its own around modifier keys). Returns an error text or "".
std::string send_keys(const std::string& display, const std::vector<KeySend>& keys);

// The keycode of `keysym` on `display` (0 when it has none).
unsigned keycode_of(const std::string& display, const char* keysym);

// Runs xdotool with DISPLAY set to `display`; returns its exit status (-1 if it could not run).
int run_xdotool(const std::string& display, const std::vector<std::string>& args);

}  // namespace tobrin_keys::testing_x11
