#pragma once
// A private X server for one test: Xvfb picks a free display itself
// (-displayfd) and is stopped when the object goes.
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace m4a_test {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The window that owns the CLIPBOARD selection of `display` now, as the
// server says (0: nobody).
unsigned long clipboard_owner(const std::string& display);

// Waits until `accept` holds for the CLIPBOARD owner, at most `bound`. Other
// clients act in their own time: xclip returns before its background copy
// has taken the selection.
bool wait_for_clipboard_owner(const std::string& display, const std::function<bool(unsigned long)>& accept,
                              std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace m4a_test
