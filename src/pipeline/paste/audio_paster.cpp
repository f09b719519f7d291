/*
 * Waits the configured paste delay, then sends Control+V through the shared input simulator under
 * its lock and logs the outcome.
 */
#include "pipeline/paste/audio_paster.h"

#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/paste_job_service.h"
#include "pipeline/paste/paste_plan.h"
#include "pipeline/paste/text_paster.h"
#include "settings/delay_setting.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::pipeline::paste {

void auto_paste_audio(const platform::AppState& state, platform::Store& settings, util::Clock& clock) {
  // The delay is read from the settings on each call, so a change to paste_delay_ms applies to the
  // next audio paste.
  const auto delay =
      settings::delay_setting(kActionsLogTarget, "paste_delay_ms", settings::get_settings(settings).paste_delay_ms);
  clock.sleep_for(delay);
  auto simulator_state = state.try_get<InputSimulatorState>();
  if (!simulator_state) return;
  util::Status sent;
  {
    std::lock_guard lock(simulator_state->mutex);
    // The lock covers only the key sequence, not the delay or the logging, so a cursor read by the
    // overlay waits only while keys are being sent.
    sent = send_paste_ctrl_v(*simulator_state->simulator, clock);
  }
  if (sent.ok()) {
    log::info(kActionsLogTarget, "Audio auto-pasted to active window");
  } else {
    log::error(kActionsLogTarget, "Failed to auto-paste audio: {}", sent.error());
  }
}

}  // namespace murmel::pipeline::paste
