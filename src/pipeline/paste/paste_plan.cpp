/*
 * Builds the ordered steps of one paste as plain data and touches no desktop. build_paste_plan
 * picks the delivery by paste method, then appends any auto-submit keys and a final clipboard
 * copy. The three clipboard methods wrap their key combination between saving the user's clipboard
 * and restoring it. combination_steps and submit_steps produce the key sequences. Each key or
 * clipboard step carries the text prefixed to its failure, and the executor runs the list in
 * order.
 */
#include "pipeline/paste/paste_plan.h"

#include "settings/delay_setting.h"
#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::pipeline::paste {
namespace {

using platform::KeyDirection;
using platform::SimulatedKey;
using namespace std::chrono_literals;

// These prefixes are shared by several sequences. A failing step puts its prefix before the
// simulator's error text.
constexpr const char* kPressModifier = "Failed to press modifier key: ";
constexpr const char* kReleaseModifier = "Failed to release modifier key: ";
constexpr const char* kPressShift = "Failed to press Shift key: ";
constexpr const char* kReleaseShift = "Failed to release Shift key: ";
constexpr const char* kClickV = "Failed to click V key: ";

// Moves the elements of `steps` onto the end of `to` in their order. Taking `steps` by value lets
// a returned temporary be moved rather than copied.
void append(std::vector<PasteStep>& to, std::vector<PasteStep> steps) {
  to.insert(to.end(), std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

// Modifiers are pressed outermost first and released in reverse order, so the holds nest around
// the clicked key and its 100 ms wait. Any method not listed here, CtrlV included, gets the
// Control+V sequence. build_paste_plan calls this only for the three clipboard methods.
std::vector<PasteStep> combination_steps(settings::PasteMethod method) {
  switch (method) {
    case settings::PasteMethod::ShiftInsert:
      return {KeyStep{SimulatedKey::Shift, KeyDirection::Press, kPressShift},
              KeyStep{SimulatedKey::Insert, KeyDirection::Click, "Failed to click Insert key: "}, WaitStep{100ms},
              KeyStep{SimulatedKey::Shift, KeyDirection::Release, kReleaseShift}};
    case settings::PasteMethod::CtrlShiftV:
      return {KeyStep{SimulatedKey::Control, KeyDirection::Press, kPressModifier},
              KeyStep{SimulatedKey::Shift, KeyDirection::Press, kPressShift},
              KeyStep{SimulatedKey::V, KeyDirection::Click, kClickV},
              WaitStep{100ms},
              KeyStep{SimulatedKey::Shift, KeyDirection::Release, kReleaseShift},
              KeyStep{SimulatedKey::Control, KeyDirection::Release, kReleaseModifier}};
    default:
      return ctrl_v_steps();
  }
}

// Auto-submit always starts with a 50 ms wait, then a Return press and release. Any key other than
// plain Enter wraps these in a modifier press and release: Meta for CmdEnter, Control otherwise.
// Example: CmdEnter gives five steps (wait, Meta press, Return press, Return release, Meta
// release), while Enter gives three.
std::vector<PasteStep> submit_steps(settings::AutoSubmitKey key) {
  std::vector<PasteStep> steps{WaitStep{50ms}};
  const bool with_modifier = key != settings::AutoSubmitKey::Enter;
  const SimulatedKey modifier = key == settings::AutoSubmitKey::CmdEnter ? SimulatedKey::Meta : SimulatedKey::Control;
  // `name` only feeds the error prefixes, e.g. "Failed to press Meta/Cmd key: ".
  const std::string name = modifier == SimulatedKey::Meta ? "Meta/Cmd" : "Control";
  if (with_modifier) steps.push_back(KeyStep{modifier, KeyDirection::Press, "Failed to press " + name + " key: "});
  steps.push_back(KeyStep{SimulatedKey::Return, KeyDirection::Press, "Failed to press Return key: "});
  steps.push_back(KeyStep{SimulatedKey::Return, KeyDirection::Release, "Failed to release Return key: "});
  if (with_modifier) steps.push_back(KeyStep{modifier, KeyDirection::Release, "Failed to release " + name + " key: "});
  return steps;
}

}  // namespace

std::vector<PasteStep> ctrl_v_steps() {
  return {KeyStep{SimulatedKey::Control, KeyDirection::Press, kPressModifier},
          KeyStep{SimulatedKey::V, KeyDirection::Click, kClickV}, WaitStep{100ms},
          KeyStep{SimulatedKey::Control, KeyDirection::Release, kReleaseModifier}};
}

// A value outside the listed enumerators falls out of the switch and logs as "Unknown".
std::string paste_method_log_name(settings::PasteMethod method) {
  switch (method) {
    case settings::PasteMethod::CtrlV: return "CtrlV";
    case settings::PasteMethod::Direct: return "Direct";
    case settings::PasteMethod::None: return "None";
    case settings::PasteMethod::ShiftInsert: return "ShiftInsert";
    case settings::PasteMethod::CtrlShiftV: return "CtrlShiftV";
    case settings::PasteMethod::ExternalScript: return "ExternalScript";
  }
  return "Unknown";
}

// None adds no delivery steps. Direct types the text. ExternalScript runs the configured path with
// the text as its one argument. The clipboard methods paste through the clipboard.
util::Result<PastePlan> build_paste_plan(const settings::AppSettings& settings, const std::string& text) {
  PastePlan plan;
  auto& steps = plan.steps;
  switch (settings.paste_method) {
    case settings::PasteMethod::None:
      log::info(kClipboardLogTarget, "PasteMethod::None selected - skipping paste action");
      break;
    case settings::PasteMethod::Direct:
      steps.push_back(TypeTextStep{text});
      break;
    case settings::PasteMethod::ExternalScript: {
      const auto& path = settings.external_script_path;
      // A missing or empty path fails the whole plan before any step exists, so nothing is typed,
      // submitted or copied.
      if (!path || path->empty()) return util::fail("External script path is not configured");
      log::info(kClipboardLogTarget, "Pasting via external script: {}", util::quoted_path(*path));
      steps.push_back(RunProgramStep{*path, text});
      break;
    }
    case settings::PasteMethod::CtrlV:
    case settings::PasteMethod::ShiftInsert:
    case settings::PasteMethod::CtrlShiftV:
      // Order: keep the user's clipboard, put the text on it, wait the configured paste delay,
      // send the combination, wait 50 ms, then write the kept content back. The delay is read
      // through delay_setting under the name "paste_delay_ms".
      steps.push_back(SaveClipboardStep{});
      steps.push_back(WriteClipboardStep{text, "Failed to write to clipboard: "});
      steps.push_back(WaitStep{settings::delay_setting(kClipboardLogTarget, "paste_delay_ms", settings.paste_delay_ms)});
      append(steps, combination_steps(settings.paste_method));
      steps.push_back(WaitStep{50ms});
      steps.push_back(RestoreClipboardStep{});
      break;
  }
  // Auto-submit follows every method except None, including Direct and ExternalScript.
  if (settings.paste_method != settings::PasteMethod::None && settings.auto_submit) {
    append(steps, submit_steps(settings.auto_submit_key));
  }
  // This copy comes after the restore step, so the text is what stays on the clipboard. It is
  // added for None as well.
  if (settings.clipboard_handling == settings::ClipboardHandling::CopyToClipboard) {
    steps.push_back(WriteClipboardStep{text, "Failed to copy to clipboard: "});
  }
  return plan;
}

}  // namespace murmel::pipeline::paste
