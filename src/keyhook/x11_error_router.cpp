#include "keyhook/x11_error_router.h"

#include <X11/Xlib.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <unordered_map>

namespace tobrin_keys::x11 {
namespace {

struct Router {
  std::mutex mutex;
  std::unordered_map<Display*, std::uint64_t> errors;  // attached connections and their error counts
  XErrorHandler previous = nullptr;
  bool installed = false;
};

Router& router() {
  // Never destroyed: Xlib may call the handler while the process ends.
  static Router* instance = new Router;
  return *instance;
}

int route_error(Display* display, XErrorEvent* error) {
  Router& r = router();
  XErrorHandler previous;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.errors.find(display);
    if (it != r.errors.end()) {
      ++it->second;
      previous = nullptr;
    } else {
      previous = r.previous;
    }
  }
  if (previous) return previous(display, error);
  // Ours. XGetErrorText reads Xlib's local error database only: no request.
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  spdlog::warn("X protocol error on the keyboard listener's connection: {} (request {}.{}, resource 0x{:x}); ignored",
               text, static_cast<int>(error->request_code), static_cast<int>(error->minor_code), error->resourceid);
  return 0;
}

}  // namespace

void attach_error_router(Display* display) {
  Router& r = router();
  std::lock_guard lock(r.mutex);
  if (!r.installed) {
    // Called under our lock so that no error is routed before `previous` is known.
    r.previous = XSetErrorHandler(route_error);
    r.installed = true;
  }
  r.errors[display] = 0;
}

void detach_error_router(Display* display) {
  Router& r = router();
  std::lock_guard lock(r.mutex);
  r.errors.erase(display);
}

std::uint64_t routed_error_count(Display* display) {
  Router& r = router();
  std::lock_guard lock(r.mutex);
  auto it = r.errors.find(display);
  return it == r.errors.end() ? 0 : it->second;
}

}  // namespace tobrin_keys::x11
