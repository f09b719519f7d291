#pragma once
// FakeAutostart: a log-on registration that is on or off, with failures on
// request; a failed call changes nothing, as with a file that cannot be
// written.
#include <mutex>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace murmel::platform::fake {

class FakeAutostart final : public Autostart {
 public:
  explicit FakeAutostart(bool enabled = false) : enabled_(enabled) {}
  util::Status enable() override { return set("enable", true); }
  util::Status disable() override { return set("disable", false); }
  bool is_enabled() const override {
    std::lock_guard lock(mutex_);
    return enabled_;
  }

  // Control interface.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void fail(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }

 private:
  util::Status set(const char* call, bool enabled) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (fail_) return util::fail("Permission denied");
    enabled_ = enabled;
    return util::ok();
  }
  mutable std::mutex mutex_;
  bool enabled_;
  bool fail_ = false;
  std::vector<std::string> calls_;
};

}  // namespace murmel::platform::fake
