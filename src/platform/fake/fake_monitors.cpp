/*
 * Holds a scripted monitor list and an optional index of the primary one.
 */
#include "platform/fake/fake_monitors.h"

namespace murmel::platform::fake {

void FakeMonitors::set(std::vector<MonitorInfo> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  // An out-of-range index becomes none, e.g. three monitors with primary 5, so primary() never
  // indexes past the list.
  primary_ = primary && *primary < monitors_.size() ? primary : std::nullopt;
}

std::vector<MonitorInfo> FakeMonitors::list() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<MonitorInfo> FakeMonitors::primary() const {
  std::lock_guard lock(mutex_);
  if (!primary_) return std::nullopt;
  return monitors_[*primary_];
}

}  // namespace murmel::platform::fake
