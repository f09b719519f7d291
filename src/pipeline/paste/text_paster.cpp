/*
 * Delivers a dictation's text. paste reads the settings, adds the trailing space, and builds the
 * plan while holding the input simulator's mutex. It then runs the plan through PasteExecutor with
 * the clipboard, clock and program limits. send_paste_ctrl_v runs the bare Control+V sequence on a
 * simulator the caller has already locked.
 */
#include "pipeline/paste/text_paster.h"

#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/paste_executor.h"
#include "pipeline/paste/paste_plan.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::pipeline::paste {

// No clipboard is passed, since ctrl_v_steps holds only key and wait steps.
util::Status send_paste_ctrl_v(platform::InputSimulator& simulator, util::Clock& clock) {
  return PasteExecutor(simulator, nullptr, clock).run(ctrl_v_steps());
}

TextPaster::TextPaster(const platform::AppState& state, std::shared_ptr<platform::Store> settings,
                       std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<util::Clock> clock,
                       ExternalProgramLimits limits)
    : state_(state),
      settings_(std::move(settings)),
      clipboard_(std::move(clipboard)),
      clock_(std::move(clock)),
      limits_(limits) {}

util::Status TextPaster::paste(std::string text) {
  const settings::AppSettings settings = settings::get_settings(*settings_);
  if (settings.append_trailing_space) text += ' ';
  log::info(kClipboardLogTarget, "Using paste method: {}, delay: {}ms", paste_method_log_name(settings.paste_method),
            settings.paste_delay_ms);

  // Without a registered InputSimulatorState the paste fails before building anything. Otherwise
  // the lock covers the build and the whole run, so another holder of the simulator's mutex cannot
  // interleave its keys.
  auto simulator_state = state_.try_get<InputSimulatorState>();
  if (!simulator_state) return util::fail(std::string(kInputSimulatorNotInitialized));
  std::lock_guard lock(simulator_state->mutex);

  // A plan failure, such as an unset script path, is returned as it is, after the method line was
  // already logged.
  auto plan = build_paste_plan(settings, text);
  if (!plan.ok()) return util::fail(plan.error());
  PasteExecutor executor(*simulator_state->simulator, clipboard_.get(), *clock_, limits_);
  return executor.run(*plan);
}

}  // namespace murmel::pipeline::paste
