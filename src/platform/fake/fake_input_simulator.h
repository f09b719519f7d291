#pragma once
// FakeInputSimulator: records every key transition and typed text with the
// time of an injected clock, keeps track of the keys held down as a desktop
// would, and fails on request like a desktop that refuses synthetic input.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input_simulator.h"
#include "util/clock.h"

namespace murmel::platform::fake {

class FakeInputSimulator final : public InputSimulator {
 public:
  struct Event {
    util::Clock::time_point at;
    // "Control down", "V up", "type:<text>" (Click gives a down and an up).
    std::string what;
  };

  explicit FakeInputSimulator(std::shared_ptr<util::Clock> clock = util::system_clock());

  util::Status available() const override;
  util::Status key(SimulatedKey key, KeyDirection direction) override;
  util::Status type_text(std::string_view text) override;
  util::Result<CursorPosition> cursor_position() override;
  bool keys_in_flight() const override;

  std::vector<Event> events() const;
  // The transitions only, without times.
  std::vector<std::string> transitions() const;
  std::set<SimulatedKey> held_keys() const;

  // The next key operation that matches fails with `error` (nothing sent).
  void fail_next(SimulatedKey key, KeyDirection direction, std::string error);
  // Every call fails as on a session without synthetic input.
  void set_unavailable(std::string reason);
  void set_cursor(std::optional<CursorPosition> cursor);
  // Called inside every key and type call, with the simulator's own state unlocked.
  void on_send(std::function<void()> hook);

 private:
  std::shared_ptr<util::Clock> clock_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::set<SimulatedKey> held_;
  struct Failure {
    SimulatedKey key;
    KeyDirection direction;
    std::string error;
  };
  std::optional<Failure> failure_;
  std::optional<std::string> unavailable_;
  std::optional<CursorPosition> cursor_ = CursorPosition{0, 0};
  std::function<void()> on_send_;
  int sending_ = 0;
};

std::string key_name(SimulatedKey key);

}  // namespace murmel::platform::fake
