/*
 * Called on both back-ends' threads. It keeps no state of its own, so each call depends only on
 * the current settings and app state.
 */
#include "shortcuts/shortcut_handler.h"

#include "audio/manager/audio_recording_manager.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "platform/store.h"
#include "settings/settings_store.h"
#include "shortcuts/log_targets.h"
#include "util/log.h"

namespace murmel::shortcuts {

void handle_shortcut_event(platform::AppState& app, const std::string& binding_id, const std::string& hotkey_string,
                           bool is_pressed) {
  const bool push_to_talk = settings::get_settings(*platform::require_or_abort<platform::Store>(app)).push_to_talk;

  // Transcribe is handled before the action map is consulted. It therefore needs no map entry, and
  // its releases also reach the coordinator, which interprets them using push_to_talk.
  if (binding_id == kTranscribeBinding) {
    auto coordinator = app.try_get<pipeline::TranscriptionCoordinator>();
    if (!coordinator) {
      log::warn(kHandlerLogTarget, "TranscriptionCoordinator is not initialized");
      return;
    }
    coordinator->send_input(binding_id, hotkey_string, is_pressed, push_to_talk);
    return;
  }

  auto action = pipeline::action_map(app)->find(binding_id);
  if (!action) {
    log::warn(kHandlerLogTarget, "No action defined in ACTION_MAP for shortcut ID '{}'. Shortcut: '{}', Pressed: {}",
              binding_id, hotkey_string, is_pressed);
    return;
  }
  // For cancel, releases are dropped, and a press while nothing is recording does nothing.
  if (binding_id == kCancelBinding) {
    if (is_pressed && platform::require_or_abort<audio::AudioRecordingManager>(app)->is_recording()) {
      action->start(app, binding_id, hotkey_string);
    }
    return;
  }
  if (is_pressed) {
    action->start(app, binding_id, hotkey_string);
  } else {
    action->stop(app, binding_id, hotkey_string);
  }
}

}  // namespace murmel::shortcuts
