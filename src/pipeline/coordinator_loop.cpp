/*
 * Turns each coordinator command into a stage change. Inputs go through release handling, the
 * debounce and the start or stop rules; a cancel returns to Idle unless a transcription is being
 * processed; a processing-finished message always returns to Idle. start_binding enters Recording
 * only if the recorder reports a running recording after the action's start, while stop_binding
 * always enters Processing. Actions are looked up in action_map(app_) on every call.
 */
#include "pipeline/coordinator_loop.h"

#include "audio/manager/audio_recording_manager.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "util/log.h"

namespace murmel::pipeline {

CoordinatorLoop::CoordinatorLoop(platform::AppState& app, std::shared_ptr<util::Clock> clock)
    : app_(app), clock_(std::move(clock)) {}

void CoordinatorLoop::handle(const CoordinatorCommand& command) {
  if (const auto* input = std::get_if<CoordinatorInput>(&command)) {
    on_input(*input);
  } else if (const auto* cancel = std::get_if<CoordinatorCancel>(&command)) {
    // A running transcription keeps Processing until its own end is reported.
    if (!stage_.is_processing() && (stage_.is_recording() || cancel->recording_was_active)) {
      stage_ = CoordinatorStage::idle();
    }
  } else {
    // The remaining alternative, CoordinatorProcessingFinished; the only way out of Processing.
    stage_ = CoordinatorStage::idle();
  }
}

void CoordinatorLoop::on_input(const CoordinatorInput& input) {
  // Releases are never debounced and never update last_press_; only a push-to-talk release of the
  // binding now recording stops it.
  if (!input.is_pressed) {
    if (input.push_to_talk && stage_.is_recording_for(input.binding_id)) {
      stop_binding(input.binding_id, input.hotkey_string);
    }
    return;
  }

  const auto now = clock_->now();
  if (last_press_) {
    // A clock that went back counts as no time at all.
    const auto since = now > *last_press_ ? now - *last_press_ : util::Clock::duration::zero();
    if (since < kDebounceWindow) {
      log::debug(kCoordinatorLogTarget, "Debounced press for '{}'", input.binding_id);
      // A dropped press leaves last_press_ alone, so the window is measured from the last accepted
      // press.
      return;
    }
  }

  // A push-to-talk press only ever starts; its stop comes from the release. A press while busy is
  // ignored without a log.
  if (input.push_to_talk) {
    if (stage_.is_idle()) start_binding(input.binding_id, input.hotkey_string);
  } else if (stage_.is_idle()) {
    start_binding(input.binding_id, input.hotkey_string);
  } else if (stage_.is_recording_for(input.binding_id)) {
    stop_binding(input.binding_id, input.hotkey_string);
  } else {
    log::debug(kCoordinatorLogTarget, "Ignoring press for '{}': pipeline busy", input.binding_id);
  }
  // Recorded for every press that passed the debounce, even one ignored as busy or whose start did
  // not begin recording.
  last_press_ = now;
}

void CoordinatorLoop::start_binding(const std::string& binding_id, const std::string& hotkey_string) {
  const auto action = action_map(app_)->find(binding_id);
  // An unknown binding is logged and leaves the stage unchanged.
  if (!action) {
    log::warn(kCoordinatorLogTarget, "No action in ACTION_MAP for '{}'", binding_id);
    return;
  }
  action->start(app_, binding_id, hotkey_string);
  const auto recorder = app_.try_get<audio::AudioRecordingManager>();
  // Without a recorder, or when the action's start did not begin recording, the stage stays Idle.
  if (recorder && recorder->is_recording()) {
    stage_ = CoordinatorStage::recording(binding_id);
  } else {
    log::debug(kCoordinatorLogTarget, "Start for '{}' did not begin recording; staying idle", binding_id);
  }
}

void CoordinatorLoop::stop_binding(const std::string& binding_id, const std::string& hotkey_string) {
  const auto action = action_map(app_)->find(binding_id);
  if (!action) {
    log::warn(kCoordinatorLogTarget, "No action in ACTION_MAP for '{}'", binding_id);
    return;
  }
  action->stop(app_, binding_id, hotkey_string);
  // Set whatever the action's stop did.
  stage_ = CoordinatorStage::processing();
}

}  // namespace murmel::pipeline
