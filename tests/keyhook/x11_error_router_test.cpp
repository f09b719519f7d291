// Protocol errors on X connections: those of the package are survived and
// logged, the others go to the handler that was installed before.
#include "keyhook/x11_error_router.h"

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "keyhook_test_support.h"
#include "xvfb_server.h"

namespace tobrin_keys {
namespace {

std::atomic<int> previous_handler_calls{0};

int previous_handler(Display*, XErrorEvent*) {
  ++previous_handler_calls;
  return 0;
}

// A request that fails with BadWindow, waited for.
void fail_a_request(Display* display) {
  XMapWindow(display, 0x1fffffff);
  XSync(display, False);
}

// The router goes in once per process, so this runs in a process of its own;
// every check that does not hold ends it with its own code.
int check_routing() {
  testing_x11::XvfbServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 10;
  }
  Display* ours = XOpenDisplay(server.display().c_str());
  Display* theirs = XOpenDisplay(server.display().c_str());
  if (!ours || !theirs) return 11;
  std::mutex mutex;
  std::vector<std::string> warnings;
  LogTap tap([&](const std::string& message) {
    std::lock_guard lock(mutex);
    warnings.push_back(message);
  });
  XSetErrorHandler(previous_handler);  // a toolkit's, installed first
  x11::attach_error_router(ours);

  fail_a_request(ours);
  if (previous_handler_calls != 0) return 1;
  if (x11::routed_error_count(ours) != 1) return 2;
  {
    std::lock_guard lock(mutex);
    if (warnings.size() != 1 || warnings[0].find("BadWindow") == std::string::npos) {
      std::fprintf(stderr, "warnings: %zu %s\n", warnings.size(), warnings.empty() ? "" : warnings[0].c_str());
      return 3;
    }
  }
  fail_a_request(theirs);
  if (previous_handler_calls != 1 || x11::routed_error_count(theirs) != 0) return 4;
  x11::detach_error_router(ours);
  fail_a_request(ours);
  if (previous_handler_calls != 2) return 5;
  XCloseDisplay(ours);
  XCloseDisplay(theirs);
  return 0;
}

TEST(X11ErrorRouter, ErrorsOnOurConnectionsAreSurvivedAndTheRestGoToThePreviousHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_routing()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tobrin_keys
