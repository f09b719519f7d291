/*
 * Lets SIGINT or SIGTERM, delivered through GLib's main context, ask the given main loop to exit
 * with code zero; the watch stays installed.
 */
#include "platform/linux/termination_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace murmel::platform::linux_impl {
namespace {

gboolean on_signal(gpointer data) {
  static_cast<MainLoop*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void exit_loop_on_termination(MainLoop& loop) {
  g_unix_signal_add(SIGINT, on_signal, &loop);
  g_unix_signal_add(SIGTERM, on_signal, &loop);
}

}  // namespace murmel::platform::linux_impl
