#pragma once
// The work after a dictation's stop, on the task runtime: stop the recorder,
// transcribe, convert the Chinese script when asked, hand the text to the
// paste step and the recording to the history task. Looks up in the app
// state: the settings store (platform::Store), TrayIcon, PasteService (when
// pasting), platform::TaskRuntime; RecordingOverlay optionally.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_state.h"
#include "util/clock.h"

namespace murmel::audio {
class AudioRecordingManager;
}
namespace murmel::transcription {
class TranscriptionManager;
}
namespace murmel::history {
class HistoryManager;
}

namespace murmel::pipeline {

class PasteCompletion;

// Tells the coordinator that processing has ended when it is dropped:
// however the task ends, and also when the runtime drops the task unrun.
// `app` must outlive every guard (so the task runtime goes before the app state).
class FinishGuard {
 public:
  explicit FinishGuard(platform::AppState& app) : app_(app) {}
  ~FinishGuard();
  FinishGuard(const FinishGuard&) = delete;
  FinishGuard& operator=(const FinishGuard&) = delete;

 private:
  platform::AppState& app_;
};

struct TranscriptionTaskInputs {
  std::string binding_id;
  std::shared_ptr<audio::AudioRecordingManager> recorder;
  std::shared_ptr<transcription::TranscriptionManager> transcriber;
  std::shared_ptr<history::HistoryManager> history;
};

void transcription_task(platform::AppState& app, TranscriptionTaskInputs inputs, std::shared_ptr<FinishGuard> guard);

struct HistoryTaskInputs {
  std::shared_ptr<history::HistoryManager> history;
  std::vector<float> samples;
  std::string transcription_text;
  std::optional<std::string> converted_text;
  bool copy_audio_to_clipboard = false;
  bool paste_audio_to_active_window = false;
  // This dictation's paste job; none when nothing is pasted.
  std::shared_ptr<PasteCompletion> paste;
  // The audio paste's wait of `paste_delay_ms`.
  std::shared_ptr<util::Clock> clock = util::system_clock();
};

// How long the audio copy waits for the dictation's paste to finish.
inline constexpr std::chrono::seconds kPasteWaitLimit{20};

// Stores the dictation, then (when asked) puts its recording on the
// clipboard (through the history's exporter) once the text paste has
// finished, and after a successful copy posts the audio paste to the main
// loop (platform::MainLoop) when `paste_audio_to_active_window` was on.
void post_transcription_history_task(platform::AppState& app, HistoryTaskInputs inputs);

}  // namespace murmel::pipeline
