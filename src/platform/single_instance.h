#pragma once
// SingleInstance: one running instance per user. The first launch takes the
// guard and hears about every later launch; a later launch hands its
// arguments and working folder to the first and ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

struct LaunchRequest {
  std::vector<std::string> args;  // the arguments after the program path
  std::string cwd;
};

// Held by the first instance for as long as it runs; dropping it stops the
// listening and frees the guard for the next launch.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

struct InstanceClaim {
  // Set for the first instance; null when the launch went to the running one.
  std::unique_ptr<InstanceGuard> guard;
  // Another instance holds the guard but did not take the launch.
  std::optional<std::string> hand_over_error;
};

class SingleInstance {
 public:
  // Called on a thread of the guard for each later launch.
  using Handler = std::function<void(LaunchRequest)>;
  virtual ~SingleInstance() = default;

  // Becomes the first instance (the claim holds a guard that calls
  // `on_second_launch`), or hands `self` to the running one (no guard).
  // Fails when the guard cannot be set up at all.
  virtual util::Result<InstanceClaim> claim(const LaunchRequest& self, Handler on_second_launch) = 0;
};

}  // namespace murmel::platform
