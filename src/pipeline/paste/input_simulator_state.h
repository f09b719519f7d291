#pragma once
// InputSimulatorState: the one keyboard input simulator of the process,
// registered as application state by `initialize_input_simulator` and used
// behind its lock by the paste, the audio paste and the overlay's cursor
// lookup, so their key sequences and cursor reads never interleave.
#include <functional>
#include <memory>
#include <mutex>

#include "platform/app_state.h"
#include "platform/input_simulator.h"

namespace murmel::pipeline::paste {

struct InputSimulatorState {
  explicit InputSimulatorState(std::shared_ptr<platform::InputSimulator> simulator)
      : simulator(std::move(simulator)) {}
  std::mutex mutex;
  std::shared_ptr<platform::InputSimulator> simulator;  // use with `mutex` held
};

inline constexpr std::string_view kInputSimulatorNotInitialized = "Input simulator state is not initialized";

// True while keys our simulator sent may still reach the desktop's input
// listeners: the keyboard hook's test for the program's own synthetic input,
// so our paste's Ctrl+V never presses our own hotkeys. Takes no lock (a
// paste holds the simulator's lock for its whole length); any thread.
bool own_keys_in_flight(const platform::AppState& state);

// Registers a simulator made by `create` unless one is registered already
// (then only a debug line). `create` must not fail: a simulator that cannot
// reach the desktop says so when it is used.
void initialize_input_simulator(platform::AppState& state,
                                const std::function<std::shared_ptr<platform::InputSimulator>()>& create);

}  // namespace murmel::pipeline::paste
