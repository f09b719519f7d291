/*
 * Registers the process's one input simulator as application state and answers whether keys it
 * sent may still be on their way.
 */
#include "pipeline/paste/input_simulator_state.h"

#include "util/log.h"

namespace murmel::pipeline::paste {

namespace {
constexpr std::string_view kCommandsLogTarget = "murmel_lib::commands";
}

bool own_keys_in_flight(const platform::AppState& state) {
  auto simulator = state.try_get<InputSimulatorState>();
  // A missing state entry and a state holding a null simulator both give false; no lock is taken.
  return simulator && simulator->simulator && simulator->simulator->keys_in_flight();
}

void initialize_input_simulator(platform::AppState& state,
                                const std::function<std::shared_ptr<platform::InputSimulator>()>& create) {
  // A second call keeps the first simulator and never calls create.
  if (state.try_get<InputSimulatorState>()) {
    log::debug(kCommandsLogTarget, "Input simulator already initialized");
    return;
  }
  state.manage(std::make_shared<InputSimulatorState>(create()));
  log::info(kCommandsLogTarget, "Input simulator initialized successfully after permission grant");
}

}  // namespace murmel::pipeline::paste
