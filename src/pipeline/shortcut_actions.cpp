/*
 * Implements the three shortcut actions and the table that maps binding ids to them.
 * TranscribeAction::start begins a model load, switches tray and overlay to recording and starts
 * the recorder. On success it registers the cancel shortcut; on failure it resets to idle and
 * emits the recording-error event. stop removes the cancel shortcut, switches to transcribing,
 * plays the stop sound and spawns transcription_task with a FinishGuard. action_map builds and
 * registers the table in the app state on first use.
 */
#include "pipeline/shortcut_actions.h"

#include <chrono>

#include "audio/manager/audio_recording_manager.h"
#include "audio/manager/duration_text.h"
#include "history/history_manager.h"
#include "pipeline/cancel_binding_queue.h"
#include "pipeline/cancellation.h"
#include "pipeline/feedback_sounds.h"
#include "pipeline/recording_error.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/transcription_task.h"
#include "pipeline/tray_icon.h"
#include "pipeline/ui_signals.h"
#include "platform/task_runtime.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Elapsed time since `start`, formatted by audio::duration_text for the timing logs.
std::string since(SteadyClock::time_point start) { return audio::duration_text(SteadyClock::now() - start); }

}  // namespace

void TranscribeAction::start(platform::AppState& app, const std::string& binding_id, const std::string&) {
  const auto start_time = SteadyClock::now();
  log::debug(kActionsLogTarget, "TranscribeAction::start called for binding: {}", binding_id);

  // Not awaited: the transcription task waits for a running load.
  app.require<transcription::TranscriptionManager>()->initiate_model_load();
  // Tray and overlay switch to recording before the recorder starts. A failed start undoes both
  // through reset_to_idle_look.
  set_tray(app, TrayIconState::Recording);
  show_overlay(app, kOverlayRecording);

  const auto recorder = app.require<audio::AudioRecordingManager>();
  const auto settings_store = app.require<platform::Store>();
  const bool always_on = settings::get_settings(*settings_store).always_on_microphone;
  log::debug(kActionsLogTarget, "Microphone mode - always_on: {}", always_on);

  // The recording manager runs the start sound and the mute in each mode's order.
  util::Status started;
  // Both branches make the same call and differ only in their log lines. The recording manager
  // decides the order of sound and mute from the setting itself.
  if (always_on) {
    log::debug(kActionsLogTarget, "Always-on mode: Playing audio feedback immediately");
    started = recorder->start_recording_with_feedback(binding_id);
    if (!started) log::debug(kActionsLogTarget, "Recording failed: {}", started.error());
  } else {
    log::debug(kActionsLogTarget, "On-demand mode: Starting recording first, then audio feedback");
    const auto recording_start = SteadyClock::now();
    started = recorder->start_recording_with_feedback(binding_id);
    if (started) {
      log::debug(kActionsLogTarget, "Recording started in {}", since(recording_start));
    } else {
      log::debug(kActionsLogTarget, "Failed to start recording: {}", started.error());
    }
  }

  // The cancel shortcut is registered only once recording has really started. The result of
  // emitting the error event is discarded.
  if (started) {
    cancel_binding_queue(app)->request_register();
  } else {
    reset_to_idle_look(app);
    (void)app.require<platform::Events>()->emit(kRecordingErrorEvent, recording_error_payload(started.error()));
  }
  log::debug(kActionsLogTarget, "TranscribeAction::start completed in {}", since(start_time));
}

void TranscribeAction::stop(platform::AppState& app, const std::string& binding_id, const std::string&) {
  // The guard reports the end of processing however the task ends, also
  // when the runtime drops it unrun.
  auto guard = std::make_shared<FinishGuard>(app);
  // The cancel binding requested in start is dropped as soon as the recording is stopped.
  unregister_cancel_shortcut(app);
  const auto start_time = SteadyClock::now();
  log::debug(kActionsLogTarget, "TranscribeAction::stop called for binding: {}", binding_id);

  // The managers are looked up here, on the calling thread, and moved into the task with the
  // binding id.
  TranscriptionTaskInputs inputs{binding_id, app.require<audio::AudioRecordingManager>(),
                                 app.require<transcription::TranscriptionManager>(),
                                 app.require<history::HistoryManager>()};

  set_tray(app, TrayIconState::Transcribing);
  show_overlay(app, kOverlayTranscribing);
  // The recording's mute is lifted before the stop sound is played.
  inputs.recorder->remove_mute();

  const auto settings = settings::get_settings(*app.require<platform::Store>());
  if (settings.audio_feedback) {
    const auto sounds = app.require<FeedbackSounds>();
    // No sound plays when audio feedback is off or the theme has no path for the Stop sound.
    if (auto path = sounds->feedback_sound_path(settings.sound_theme, audio::FeedbackSound::Stop)) {
      sounds->play_feedback_sound_in_background(std::move(*path));
    }
  }

  // The lambda holds `app` by reference, so the app state must outlive every spawned task.
  app.require<platform::TaskRuntime>()->spawn(
      [&app, guard = std::move(guard), inputs = std::move(inputs)]() mutable {
        transcription_task(app, std::move(inputs), std::move(guard));
      });
  log::debug(kActionsLogTarget, "TranscribeAction::stop completed in {}", since(start_time));
}

// Cancelling acts on press only; the release does nothing.
void CancelAction::start(platform::AppState& app, const std::string&, const std::string&) {
  cancel_current_operation(app);
}

void CancelAction::stop(platform::AppState&, const std::string&, const std::string&) {}

void TestAction::start(platform::AppState&, const std::string& binding_id, const std::string& shortcut_str) {
  log::info(kActionsLogTarget, "Shortcut ID '{}': Started - {} (App: {})", binding_id, shortcut_str, kPackageName);
}

void TestAction::stop(platform::AppState&, const std::string& binding_id, const std::string& shortcut_str) {
  log::info(kActionsLogTarget, "Shortcut ID '{}': Stopped - {} (App: {})", binding_id, shortcut_str, kPackageName);
}

// Each call creates new action objects. The ids are matched exactly by ActionMap::find.
std::shared_ptr<ActionMap> build_action_map() {
  return std::make_shared<ActionMap>(std::vector<ActionMap::Entry>{
      {"transcribe", std::make_shared<TranscribeAction>()},
      {"cancel", std::make_shared<CancelAction>()},
      {"test", std::make_shared<TestAction>()},
  });
}

// A table already registered, including one a test swapped in, is returned without building a new
// one.
std::shared_ptr<const ActionMap> action_map(platform::AppState& app) {
  if (auto table = app.try_get<ActionMap>()) return table;
  app.manage(build_action_map());  // a racing first use keeps whichever came first
  return app.require<ActionMap>();
}

}  // namespace murmel::pipeline
