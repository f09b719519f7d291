/*
 * Keeps a copy of GDK's monitor list and primary monitor. refresh fills the copy on the GTK
 * thread, and list and primary read it under a mutex from any thread. The constructor connects
 * refresh to three display and screen signals and then fills the copy once. The destructor
 * disconnects the same three signals from the same objects.
 */
#include "platform/linux/gdk_monitors.h"

#include <gdk/gdk.h>

namespace murmel::platform::linux_impl {
namespace {

// GDK gives geometry in logical pixels; the record holds physical ones.
MonitorInfo describe(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // The scale is at least 1 and sizes at least 0, so the unsigned casts cannot wrap. A 1920x1080
  // logical monitor at scale 2 is recorded as 3840x2160, with its origin doubled and scale 2.0.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return MonitorInfo{geometry.x * scale, geometry.y * scale, static_cast<std::uint32_t>(std::max(0, geometry.width) * scale),
                     static_cast<std::uint32_t>(std::max(0, geometry.height) * scale), static_cast<double>(scale)};
}

void on_change(gpointer self) { static_cast<GdkMonitors*>(self)->refresh(); }

}  // namespace

GdkMonitors::GdkMonitors() {
  GdkDisplay* display = gdk_display_get_default();
  display_ = display;
  if (display) {
    signals_[0] = g_signal_connect_swapped(display, "monitor-added", G_CALLBACK(on_change), this);
    signals_[1] = g_signal_connect_swapped(display, "monitor-removed", G_CALLBACK(on_change), this);
    // "monitors-changed" belongs to the screen rather than the display, so the destructor
    // disconnects it from the screen too.
    signals_[2] = g_signal_connect_swapped(gdk_display_get_default_screen(display), "monitors-changed",
                                           G_CALLBACK(on_change), this);
  }
  refresh();
}

GdkMonitors::~GdkMonitors() {
  auto* display = static_cast<GdkDisplay*>(display_);
  // Without a display nothing was connected.
  if (!display) return;
  g_signal_handler_disconnect(display, signals_[0]);
  g_signal_handler_disconnect(display, signals_[1]);
  g_signal_handler_disconnect(gdk_display_get_default_screen(display), signals_[2]);
}

void GdkMonitors::refresh() {
  std::vector<MonitorInfo> monitors;
  std::optional<MonitorInfo> primary;
  if (auto* display = static_cast<GdkDisplay*>(display_)) {
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe(monitor));
    }
    GdkMonitor* main = gdk_display_get_primary_monitor(display);
    // Without a primary, the monitor holding the origin stands in; if there is neither, primary
    // stays empty.
    if (!main) main = gdk_display_get_monitor_at_point(display, 0, 0);
    if (main) primary = describe(main);
  }
  // GDK is queried before the lock is taken, so readers wait only for the swap.
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

std::vector<MonitorInfo> GdkMonitors::list() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<MonitorInfo> GdkMonitors::primary() const {
  std::lock_guard lock(mutex_);
  return primary_;
}

}  // namespace murmel::platform::linux_impl
