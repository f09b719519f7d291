/*
 * Cancels the dictation in progress on the caller's thread, turning a missing piece of managed
 * state into an abort instead of an exception.
 */
#include "pipeline/cancellation.h"

#include "audio/manager/audio_recording_manager.h"
#include "pipeline/cancel_binding_queue.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/ui_signals.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {

constexpr std::string_view kUtilsLogTarget = "murmel_lib::utils";

void cancel(platform::AppState& app) {
  log::info(kUtilsLogTarget, "Initiating operation cancellation...");
  // Queued and not awaited, so this thread never blocks on the shortcut back-end.
  unregister_cancel_shortcut(app);

  const auto recorder = app.require<audio::AudioRecordingManager>();
  // Read before cancel_recording, so the coordinator learns whether a recording ran when the
  // cancellation began.
  const bool recording_was_active = recorder->is_recording();
  recorder->cancel_recording();

  reset_to_idle_look(app);
  app.require<transcription::TranscriptionManager>()->maybe_unload_immediately("cancellation");
  // The coordinator is optional here; without one this step is skipped.
  if (auto coordinator = app.try_get<TranscriptionCoordinator>()) coordinator->send_cancel(recording_was_active);
  log::info(kUtilsLogTarget, "Operation cancellation completed - returned to idle state");
}

}  // namespace

void cancel_current_operation(platform::AppState& app) {
  try {
    cancel(app);
  } catch (const platform::StateNotManaged& error) {
    // The callers' threads (shortcut, main, commands) cannot go on without it.
    platform::abort_on_missing_state(error);
  }
}

}  // namespace murmel::pipeline
