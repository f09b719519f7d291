/*
 * Implements the in-memory sound server: devices_ maps each device name to its muted flag and
 * default_ names the default. Both SystemMute calls check, in order, the scripted failure count,
 * then availability, then the device lookup, and append a Record for every outcome, failures
 * included. The control methods change the same map under the same mutex, so a test can mute or
 * remove a device between a mute and its unmute. mutes() and unmutes() count only the records
 * whose changed flag is set.
 */
#include "platform/fake/fake_system_mute.h"

#include <algorithm>

namespace murmel::platform::fake {

FakeSystemMute::FakeSystemMute() : devices_{{"speakers", false}}, default_("speakers") {}

bool FakeSystemMute::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

util::Result<std::optional<std::string>> FakeSystemMute::mute_default_output() {
  std::lock_guard lock(mutex_);
  // The target is recorded even for failed calls; with no default set it is the empty string.
  std::string target = default_.value_or("");
  // A scripted failure is used up first, so it wins even over an unavailable server;
  // fail_next("x", 2) makes exactly the next two calls fail, whether they are mutes or unmutes.
  if (fail_count_ > 0) {
    --fail_count_;
    calls_.push_back({Call::Mute, target, false});
    return util::fail(fail_error_);
  }
  if (!available_) {
    calls_.push_back({Call::Mute, target, false});
    return util::fail("Failed to connect to the sound server: Connection refused");
  }
  // A default that names a removed device is treated the same as having no default.
  auto it = default_ ? devices_.find(*default_) : devices_.end();
  if (it == devices_.end()) {
    calls_.push_back({Call::Mute, target, false});
    return util::fail("No default output device");
  }
  // changed is true only when the default was unmuted before this call.
  calls_.push_back({Call::Mute, target, true, !it->second});
  // An already muted default is left alone and reported as empty, so the caller has nothing to
  // unmute later.
  if (it->second) return std::optional<std::string>();
  it->second = true;
  return std::optional<std::string>(it->first);
}

util::Result<UnmuteOutcome> FakeSystemMute::unmute(const std::string& device) {
  std::lock_guard lock(mutex_);
  if (fail_count_ > 0) {
    --fail_count_;
    calls_.push_back({Call::Unmute, device, false});
    return util::fail(fail_error_);
  }
  if (!available_) {
    calls_.push_back({Call::Unmute, device, false});
    return util::fail("Failed to connect to the sound server: Connection refused");
  }
  auto it = devices_.find(device);
  // A device removed since the mute is a success with DeviceGone, not an error, and its record
  // keeps changed false.
  if (it == devices_.end()) {
    calls_.push_back({Call::Unmute, device, true});
    return UnmuteOutcome::DeviceGone;
  }
  // changed records whether the device was muted; unmuting a device that is already unmuted still
  // returns Unmuted.
  calls_.push_back({Call::Unmute, device, true, it->second});
  it->second = false;
  return UnmuteOutcome::Unmuted;
}

void FakeSystemMute::add_device(const std::string& name, bool muted) {
  std::lock_guard lock(mutex_);
  // Overwrites the state of an existing device with the same name.
  devices_[name] = muted;
}

void FakeSystemMute::remove_device(const std::string& name) {
  std::lock_guard lock(mutex_);
  devices_.erase(name);
}

void FakeSystemMute::set_default(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  default_ = std::move(name);
}

void FakeSystemMute::set_muted(const std::string& name, bool muted) {
  std::lock_guard lock(mutex_);
  // Creates the device if it is not there yet.
  devices_[name] = muted;
}

bool FakeSystemMute::is_muted(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(name);
  return it != devices_.end() && it->second;
}

void FakeSystemMute::fail_next(std::string error, int count) {
  std::lock_guard lock(mutex_);
  fail_error_ = std::move(error);
  // Replaces any earlier count instead of adding to it; a zero or negative count makes no call
  // fail.
  fail_count_ = count;
}

void FakeSystemMute::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

std::vector<FakeSystemMute::Record> FakeSystemMute::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeSystemMute::mutes() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [](const Record& r) { return r.call == Call::Mute && r.changed; }));
}

int FakeSystemMute::unmutes() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [](const Record& r) { return r.call == Call::Unmute && r.changed; }));
}

}  // namespace murmel::platform::fake
