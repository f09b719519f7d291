#include "platform/linux/desktop_display.h"

#include <gtk/gtk.h>

namespace murmel::platform::linux_impl {

bool open_desktop_display() {
  // The key, input and clipboard layers speak X11: the windows must live on
  // the same server (XWayland on a Wayland desktop).
  gdk_set_allowed_backends("x11");
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace murmel::platform::linux_impl
