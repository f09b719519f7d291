#pragma once
// A paste as plain data: the key steps, texts, clipboard moves and waits of
// one delivery, in order. PasteExecutor carries it out; the first failing
// step ends it. Building the plan touches nothing, so the whole timeline of
// every method can be checked without a desktop.
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/input_simulator.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::pipeline::paste {

inline constexpr std::string_view kClipboardLogTarget = "murmel_lib::clipboard";

struct KeyStep {
  platform::SimulatedKey key;
  platform::KeyDirection direction;
  std::string error_prefix;  // before the simulator's error, e.g. "Failed to click V key: "
};
struct TypeTextStep {
  std::string text;
};
struct WaitStep {
  std::chrono::milliseconds duration;
};
// Reads the clipboard's text and keeps it; any failure keeps the empty text.
struct SaveClipboardStep {};
struct WriteClipboardStep {
  std::string text;
  std::string error_prefix;
};
// Writes the kept text back; a failure is ignored.
struct RestoreClipboardStep {};
struct RunProgramStep {
  std::string program;  // the configured path, as the user wrote it
  std::string argument;
};

using PasteStep =
    std::variant<KeyStep, TypeTextStep, WaitStep, SaveClipboardStep, WriteClipboardStep, RestoreClipboardStep, RunProgramStep>;

struct PastePlan {
  std::vector<PasteStep> steps;
};

// The delivery of `text` (trailing space already added) by the settings'
// method, then the auto-submit keys and the clipboard copy they ask for.
// Logs what the method logs before it runs ("Pasting via external script",
// "PasteMethod::None selected - skipping paste action"). Fails only when the
// method cannot run at all ("External script path is not configured").
util::Result<PastePlan> build_paste_plan(const settings::AppSettings& settings, const std::string& text);

// Control press, V click, 100 ms, Control release.
std::vector<PasteStep> ctrl_v_steps();

// The method's name as the log writes it ("CtrlV", "ExternalScript", ...).
std::string paste_method_log_name(settings::PasteMethod method);

}  // namespace murmel::pipeline::paste
