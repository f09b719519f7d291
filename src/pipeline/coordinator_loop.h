#pragma once
// The coordinator thread's state machine: the stage, the last accepted
// press and the debounce, and the calls into ACTION_MAP. One command at a
// time, on one thread; the TranscriptionCoordinator feeds it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/coordinator_command.h"
#include "platform/app_state.h"
#include "util/clock.h"

namespace murmel::pipeline {

inline constexpr std::chrono::milliseconds kDebounceWindow{30};

class CoordinatorLoop {
 public:
  CoordinatorLoop(platform::AppState& app, std::shared_ptr<util::Clock> clock);

  // Handles one command; a failure inside an action propagates.
  void handle(const CoordinatorCommand& command);

  const CoordinatorStage& stage() const { return stage_; }
  std::optional<util::Clock::time_point> last_press() const { return last_press_; }

 private:
  void on_input(const CoordinatorInput& input);
  void start_binding(const std::string& binding_id, const std::string& hotkey_string);
  void stop_binding(const std::string& binding_id, const std::string& hotkey_string);

  platform::AppState& app_;
  std::shared_ptr<util::Clock> clock_;
  CoordinatorStage stage_;
  std::optional<util::Clock::time_point> last_press_;
};

}  // namespace murmel::pipeline
