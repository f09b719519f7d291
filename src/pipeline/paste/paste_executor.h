#pragma once
// PasteExecutor: carries out a PastePlan on the desktop: keys and typing
// through the input simulator, the clipboard, the waits on the clock, the
// external program. The first failing step ends the plan with its error;
// keys it left held down are released first (best effort), so a failed V
// click does not leave Control held for the whole desktop.
#include <optional>
#include <string>
#include <vector>

#include "pipeline/paste/external_program.h"
#include "pipeline/paste/paste_plan.h"
#include "platform/clipboard.h"
#include "platform/input_simulator.h"
#include "util/clock.h"

namespace murmel::pipeline::paste {

class PasteExecutor {
 public:
  // Nothing is owned; all must outlive the executor. Without a clipboard,
  // clipboard steps fail.
  PasteExecutor(platform::InputSimulator& simulator, platform::Clipboard* clipboard, util::Clock& clock,
                ExternalProgramLimits limits = {});

  util::Status run(const PastePlan& plan);
  util::Status run(const std::vector<PasteStep>& steps);

 private:
  util::Status step(const PasteStep& s);
  void release_held_keys();

  platform::InputSimulator& simulator_;
  platform::Clipboard* clipboard_;
  util::Clock& clock_;
  ExternalProgramLimits limits_;
  std::string saved_clipboard_;
  std::vector<platform::SimulatedKey> held_;
};

}  // namespace murmel::pipeline::paste
