#pragma once
// FakeSystemMute: a sound server in memory. It has output devices with their
// own mute state and a default one, answers like the real layer (an already
// muted default is left alone and reported as none), records every call, and
// fails the next calls when told to.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_mute.h"

namespace murmel::platform::fake {

class FakeSystemMute final : public SystemMute {
 public:
  enum class Call { Mute, Unmute };
  struct Record {
    Call call;
    std::string device;  // the device unmuted, or the default at the time of a mute
    bool ok;
    bool changed = false;  // the device's state was changed by this call
  };

  // Starts with one unmuted default device "speakers".
  FakeSystemMute();

  bool available() const override;
  util::Result<std::optional<std::string>> mute_default_output() override;
  util::Result<UnmuteOutcome> unmute(const std::string& device) override;

  // Control side.
  void add_device(const std::string& name, bool muted = false);
  void remove_device(const std::string& name);
  void set_default(std::optional<std::string> name);
  void set_muted(const std::string& name, bool muted);  // the user's own action
  bool is_muted(const std::string& name) const;
  // The next `count` calls fail with `error`.
  void fail_next(std::string error, int count = 1);
  void set_available(bool available);

  std::vector<Record> calls() const;
  // Calls that changed a device's state.
  int mutes() const;
  int unmutes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool> devices_;  // name -> muted
  std::optional<std::string> default_;
  std::vector<Record> calls_;
  std::string fail_error_;
  int fail_count_ = 0;
  bool available_ = true;
};

}  // namespace murmel::platform::fake
