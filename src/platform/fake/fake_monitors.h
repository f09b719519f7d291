#pragma once
// FakeMonitors: a scripted set of monitors, the primary one named apart.
#include <mutex>

#include "platform/monitors.h"

namespace murmel::platform::fake {

class FakeMonitors final : public Monitors {
 public:
  // `primary` indexes `monitors`; none: no primary (as with no monitor at all).
  void set(std::vector<MonitorInfo> monitors, std::optional<std::size_t> primary = 0);

  std::vector<MonitorInfo> list() const override;
  std::optional<MonitorInfo> primary() const override;

 private:
  mutable std::mutex mutex_;
  std::vector<MonitorInfo> monitors_;
  std::optional<std::size_t> primary_;
};

}  // namespace murmel::platform::fake
