#pragma once
// The messages the coordinator thread consumes, and the stage it keeps.
#include <string>
#include <variant>

namespace murmel::pipeline {

// A press or release of a shortcut binding.
struct CoordinatorInput {
  std::string binding_id;     // the id of the binding that fired ("transcribe", ...)
  std::string hotkey_string;  // the hotkey text that fired
  bool is_pressed = false;    // true: press, false: release
  bool push_to_talk = false;  // `push_to_talk` as it was when the event was sent
};

struct CoordinatorCancel {
  bool recording_was_active = false;  // a recording ran when the cancellation began
};

struct CoordinatorProcessingFinished {};

using CoordinatorCommand = std::variant<CoordinatorInput, CoordinatorCancel, CoordinatorProcessingFinished>;

// Idle, Recording(binding id) or Processing (a stop was issued and the
// transcription task has not yet reported its end).
struct CoordinatorStage {
  enum class Kind { Idle, Recording, Processing };
  Kind kind = Kind::Idle;
  std::string binding_id;  // the recording's binding; empty unless Recording

  static CoordinatorStage idle() { return {}; }
  static CoordinatorStage recording(std::string binding) { return {Kind::Recording, std::move(binding)}; }
  static CoordinatorStage processing() { return {Kind::Processing, {}}; }

  bool is_idle() const { return kind == Kind::Idle; }
  bool is_recording() const { return kind == Kind::Recording; }
  bool is_recording_for(const std::string& binding) const { return is_recording() && binding_id == binding; }
  bool is_processing() const { return kind == Kind::Processing; }
  bool operator==(const CoordinatorStage&) const = default;
};

}  // namespace murmel::pipeline
