#pragma once
// The three actions of ACTION_MAP. Each looks up what it needs in the app
// state when it runs: AudioRecordingManager, TranscriptionManager and
// HistoryManager, the settings store (platform::Store), platform::Events,
// platform::TaskRuntime, TrayIcon, CancelBinding, FeedbackSounds (required),
// and RecordingOverlay (optional: no overlay window, nothing shown).
#include <string>

#include "pipeline/shortcut_action.h"

namespace murmel::pipeline {

inline constexpr std::string_view kActionsLogTarget = "murmel_lib::actions";

// The dictation: start records, stop hands the recording to the transcription task.
class TranscribeAction final : public ShortcutAction {
 public:
  void start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
  void stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
};

// start cancels the operation in progress; stop does nothing.
class CancelAction final : public ShortcutAction {
 public:
  void start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
  void stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
};

// Writes one info line per press and release.
class TestAction final : public ShortcutAction {
 public:
  void start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
  void stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
};

// The package name the "test" lines name.
inline constexpr std::string_view kPackageName = "murmel";

}  // namespace murmel::pipeline
