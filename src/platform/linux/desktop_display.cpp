#include "platform/linux/desktop_display.h"

#include <gtk/gtk.h>

namespace murmel::platform::linux_impl {

bool open_desktop_display() { return gtk_init_check(nullptr, nullptr); }

}  // namespace murmel::platform::linux_impl
