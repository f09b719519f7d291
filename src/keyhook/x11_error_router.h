#pragma once
// Protocol errors on the package's own X connections. Xlib has one error
// handler per process and its default one ends the process, so a request
// that fails (a device gone before we asked about it) would end the program.
// The router is installed once, on the first attach: errors on an attached
// connection are logged and survived; errors on any other connection go to
// the handler that was installed before it (a toolkit's, or Xlib's default).
#include <cstdint>

struct _XDisplay;

namespace tobrin_keys::x11 {

// Attaches `display` (not owned) until detach. Detach before the display is
// closed: a later connection may get the same address.
void attach_error_router(_XDisplay* display);
void detach_error_router(_XDisplay* display);

// Protocol errors seen on `display` since it was attached (0 when it is not).
std::uint64_t routed_error_count(_XDisplay* display);

}  // namespace tobrin_keys::x11
