#pragma once
// A private X server for one test: Xvfb picks a free display itself
// (-displayfd) and is stopped when the object goes.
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

}  // namespace m4a_test
