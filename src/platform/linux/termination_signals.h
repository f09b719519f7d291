#pragma once
// SIGINT and SIGTERM (Ctrl+C in the terminal, a session ending) end the main
// loop in order, so the settings reach the disk and the guard is released.
#include "platform/main_loop.h"

namespace murmel::platform::linux_impl {

// Watches both signals from the GLib main context; `loop` must outlive it.
void exit_loop_on_termination(MainLoop& loop);

}  // namespace murmel::platform::linux_impl
