#pragma once
// The desktop's monitors through GDK. GDK answers only on the GTK thread,
// while the overlay is placed from other threads that must not wait for
// it: the monitors are read on the GTK thread when this object is made and
// again whenever GDK reports a change, and any thread reads that copy.
#include <mutex>

#include "platform/monitors.h"

namespace murmel::platform::linux_impl {

class GdkMonitors final : public Monitors {
 public:
  // Make and drop on the GTK thread, after GTK is initialised.
  GdkMonitors();
  ~GdkMonitors() override;
  GdkMonitors(const GdkMonitors&) = delete;
  GdkMonitors& operator=(const GdkMonitors&) = delete;

  std::vector<MonitorInfo> list() const override;
  std::optional<MonitorInfo> primary() const override;

  // Reads the monitors anew (GTK thread).
  void refresh();

 private:
  mutable std::mutex mutex_;
  std::vector<MonitorInfo> monitors_;
  std::optional<MonitorInfo> primary_;
  void* display_ = nullptr;  // GdkDisplay*, not owned
  unsigned long signals_[3] = {0, 0, 0};
};

}  // namespace murmel::platform::linux_impl
