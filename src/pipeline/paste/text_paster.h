#pragma once
// TextPaster: `paste`, the delivery of a dictation's text to the focused
// application by the settings' paste method, with auto-submit and the
// clipboard handling. Runs on the main thread and blocks it for its whole
// length; the simulator's lock is held from the delivery to the clipboard copy.
#include <memory>
#include <string>

#include "pipeline/paste/external_program.h"
#include "platform/app_state.h"
#include "platform/clipboard.h"
#include "platform/input_simulator.h"
#include "platform/store.h"
#include "util/clock.h"
#include "util/result.h"

namespace murmel::pipeline::paste {

// Control press, V click, 100 ms, Control release; the caller holds the
// simulator's lock. Keys left held by a failed step are released.
util::Status send_paste_ctrl_v(platform::InputSimulator& simulator, util::Clock& clock);

class TextPaster {
 public:
  // `state` is not owned and must outlive the paster.
  TextPaster(const platform::AppState& state, std::shared_ptr<platform::Store> settings,
             std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<util::Clock> clock = util::system_clock(),
             ExternalProgramLimits limits = {});

  util::Status paste(std::string text);

 private:
  const platform::AppState& state_;
  std::shared_ptr<platform::Store> settings_;
  std::shared_ptr<platform::Clipboard> clipboard_;
  std::shared_ptr<util::Clock> clock_;
  ExternalProgramLimits limits_;
};

}  // namespace murmel::pipeline::paste
