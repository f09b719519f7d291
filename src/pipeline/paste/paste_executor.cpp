/*
 * Runs paste steps in order, dispatching on the variant alternative. It tracks keys pressed and
 * not yet released, and the clipboard text kept between a save and a restore step. run clears the
 * held list first, so one executor can run several plans; the first failing step skips the rest
 * and releases held keys in reverse order.
 */
#include "pipeline/paste/paste_executor.h"

#include <algorithm>

#include "util/log.h"

namespace murmel::pipeline::paste {

PasteExecutor::PasteExecutor(platform::InputSimulator& simulator, platform::Clipboard* clipboard, util::Clock& clock,
                             ExternalProgramLimits limits)
    : simulator_(simulator), clipboard_(clipboard), clock_(clock), limits_(limits) {}

util::Status PasteExecutor::run(const PastePlan& plan) { return run(plan.steps); }

util::Status PasteExecutor::run(const std::vector<PasteStep>& steps) {
  held_.clear();
  for (const auto& s : steps) {
    auto status = step(s);
    if (!status.ok()) {
      release_held_keys();
      return status;
    }
  }
  return {};
}

util::Status PasteExecutor::step(const PasteStep& s) {
  using platform::KeyDirection;
  if (const auto* key = std::get_if<KeyStep>(&s)) {
    auto status = simulator_.key(key->key, key->direction);
    if (!status.ok()) return util::fail(key->error_prefix + status.error());
    // Press Control, press V, release V leaves only Control held; a release that fails is not
    // erased, so release_held_keys tries it again.
    if (key->direction == KeyDirection::Press) held_.push_back(key->key);
    // Erases every copy, so a key pressed twice is released once.
    if (key->direction == KeyDirection::Release) std::erase(held_, key->key);
    return {};
  }
  if (const auto* type = std::get_if<TypeTextStep>(&s)) {
    return simulator_.type_text(type->text).with_prefix("Failed to send text directly: ");
  }
  if (const auto* wait = std::get_if<WaitStep>(&s)) {
    clock_.sleep_for(wait->duration);
    return {};
  }
  const bool clipboard_step = std::holds_alternative<SaveClipboardStep>(s) ||
                              std::holds_alternative<WriteClipboardStep>(s) ||
                              std::holds_alternative<RestoreClipboardStep>(s);
  // One check for all three clipboard kinds, so clipboard_ is non-null below.
  if (clipboard_step && !clipboard_) return util::fail("the clipboard is not available");
  if (std::holds_alternative<SaveClipboardStep>(s)) {
    auto text = clipboard_->read_text();
    // An empty or unreadable clipboard is saved as an empty string, which a later restore writes
    // back.
    saved_clipboard_ = text.ok() && text->has_value() ? **text : std::string();
    return {};
  }
  if (const auto* write = std::get_if<WriteClipboardStep>(&s)) {
    return clipboard_->write_text(write->text).with_prefix(write->error_prefix);
  }
  if (std::holds_alternative<RestoreClipboardStep>(s)) {
    // A failed restore is logged at debug level and the step still succeeds; the saved text is
    // cleared either way.
    auto restored = clipboard_->write_text(saved_clipboard_);
    if (!restored.ok()) log::debug(kClipboardLogTarget, "Clipboard not restored: {}", restored.error());
    saved_clipboard_.clear();
    return {};
  }
  // The last alternative: std::get throws bad_variant_access if the step holds any kind not
  // handled above.
  const auto& program = std::get<RunProgramStep>(s);
  return run_external_program(program.program, program.argument, limits_);
}

void PasteExecutor::release_held_keys() {
  // Reverse order, so Control pressed before V is released after it.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    auto status = simulator_.key(*it, platform::KeyDirection::Release);
    if (!status.ok()) log::warn(kClipboardLogTarget, "Failed to release a key left held after a failed paste step: {}", status.error());
  }
  held_.clear();
}

}  // namespace murmel::pipeline::paste
