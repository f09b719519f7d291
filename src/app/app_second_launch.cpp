/*
 * Handles requests from a later launch of the program by acting on the running application's
 * shared state. A toggle press goes to the transcription coordinator, and cancel and show go to
 * their free functions in the pipeline and app code.
 */
#include "app/app_second_launch.h"

#include "app/main_window.h"
#include "pipeline/cancellation.h"
#include "pipeline/transcription_coordinator.h"

namespace murmel::app {

bool AppSecondLaunch::send_toggle_press() {
  auto coordinator = state_.try_get<pipeline::TranscriptionCoordinator>();
  // Returns false while no coordinator is registered yet, so the caller learns the press was not
  // delivered.
  if (!coordinator) return false;
  coordinator->send_input("transcribe", "CLI", true, false);
  return true;
}

void AppSecondLaunch::cancel_current_operation() { pipeline::cancel_current_operation(state_); }

void AppSecondLaunch::show_main_window() { app::show_main_window(state_); }

}  // namespace murmel::app
