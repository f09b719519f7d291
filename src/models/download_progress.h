#pragma once
// DownloadProgress, the payload of "model-download-progress", and the
// throttle that keeps those events to one per interval.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "util/clock.h"

namespace murmel::models {

struct DownloadProgress {
  std::string model_id;
  std::uint64_t downloaded = 0;  // bytes
  std::uint64_t total = 0;       // bytes; 0: not announced
  double percentage = 0.0;       // 0 to 100 in normal operation

  // "percentage" is always a floating-point number in the JSON (25.0, not 25).
  nlohmann::ordered_json to_json() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["model_id"] = model_id;
    j["downloaded"] = downloaded;
    j["total"] = total;
    j["percentage"] = percentage;
    return j;
  }
};

// True at most once per interval (the first call after reset() included).
class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::shared_ptr<util::Clock> clock,
                            util::Clock::duration interval = std::chrono::milliseconds(100))
      : clock_(std::move(clock)), interval_(interval) {}

  // Marks an event sent now.
  void sent() { last_ = clock_->now(); }
  // An event may go now; marks it sent when so.
  bool due() {
    auto now = clock_->now();
    if (last_ && now - *last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  std::shared_ptr<util::Clock> clock_;
  util::Clock::duration interval_;
  std::optional<util::Clock::time_point> last_;
};

}  // namespace murmel::models
