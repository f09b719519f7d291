#pragma once
// Pass-through wrappers around the pipeline's own parts (shortcut action,
// recorder, speech engine, spell checkers, paste service) that note when each
// step of one dictation begins and ends, so that the time from the release of
// the shortcut to the text at the paste double can be split into its steps.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/recorder.h"
#include "platform/audio_host.h"
#include "pipeline/paste_service.h"
#include "pipeline/shortcut_action.h"
#include "platform/task_runtime.h"
#include "transcription/speech_engine.h"
#include "transcription/spell_checker.h"

namespace murmel::bench {

using Clock = std::chrono::steady_clock;

// In the order a dictation passes them.
enum class Mark : std::size_t {
  Released,              // the release is posted to the coordinator
  StopEntered,           // TranscribeAction::stop begins (coordinator thread)
  StopReturned,          // ... and returns
  RecorderStopEntered,   // the recorder's stop begins (task thread)
  EndOfStreamBuffer,     // the device's next buffer, which ends the stream, arrives
  RecorderStopReturned,  // the samples are back
  CloseEntered,          // the on-demand stream is being closed
  CloseReturned,
  EngineEntered,  // the speech engine's transcribe begins
  EngineReturned,
  CorrectionBegins,  // the spell checker of the language is asked for
  HistorySpawned,    // the history task is handed to the runtime
  PasteRequested,  // the task hands the text to the paste service
  Pasted,          // the paste double has the text (main thread)
  Count,
};

// The marks of the dictation under way; the first of each kind counts.
class StepMarks {
 public:
  void reset();
  void mark(Mark mark);
  // Marks `mark` only once `after` has been marked.
  void mark_after(Mark after, Mark mark);
  std::optional<Clock::time_point> at(Mark mark) const;
  // Waits (real time) for `mark`.
  bool wait_for(Mark mark, std::chrono::milliseconds timeout) const;

  // Time spent handing out spell checkers (a first use loads the dictionary):
  // to the dictation once its engine call has returned, otherwise kept apart.
  void add_spelling(Clock::duration spent);
  Clock::duration spelling() const;
  Clock::duration spelling_before_engine() const;

  // The samples the engine was given.
  void keep_samples(std::span<const float> samples);
  std::vector<float> samples() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::array<std::optional<Clock::time_point>, static_cast<std::size_t>(Mark::Count)> at_{};
  Clock::duration spelling_{};
  Clock::duration spelling_before_engine_{};
  std::vector<float> samples_;
};

// A pass-through wrapper's two members: the part it wraps and the marks.
template <class Interface, class Inner = std::shared_ptr<Interface>>
class Timed : public Interface {
 public:
  Timed(Inner inner, std::shared_ptr<StepMarks> marks) : inner_(std::move(inner)), marks_(std::move(marks)) {}

 protected:
  Inner inner_;
  std::shared_ptr<StepMarks> marks_;
};

class TimedAction final : public Timed<pipeline::ShortcutAction> {
 public:
  using Timed::Timed;
  void start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
  void stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) override;
};

class TimedRecorder final : public Timed<audio::Recorder, std::unique_ptr<audio::Recorder>> {
 public:
  using Timed::Timed;
  util::Status open(std::optional<platform::DeviceRef> device) override { return inner_->open(std::move(device)); }
  util::Status start() override { return inner_->start(); }
  util::Result<std::vector<float>> stop() override;
  util::Status close() override;
};

class TimedEngineLoader final : public Timed<transcription::EngineLoader> {
 public:
  using Timed::Timed;
  util::Result<std::unique_ptr<transcription::SpeechEngine>> load(const std::filesystem::path& model_folder) override;
  void set_accelerator(settings::OrtAcceleratorSetting accelerator) override { inner_->set_accelerator(accelerator); }
};

class TimedSpellCheckers final : public Timed<transcription::SpellCheckers> {
 public:
  using Timed::Timed;
  std::shared_ptr<const transcription::SpellChecker> for_language(std::string_view app_language) override;
};

class TimedPaste final : public Timed<pipeline::PasteService> {
 public:
  using Timed::Timed;
  util::Status paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                     pipeline::PasteService::PasteFinished on_finished) override;
};

// Marks the first device buffer that arrives once the recorder's stop has begun.
class TimedAudioHost final : public Timed<platform::AudioHost> {
 public:
  using Timed::Timed;
  bool available() const override { return inner_->available(); }
  std::optional<platform::DeviceRef> default_input_device() override { return inner_->default_input_device(); }
  util::Result<std::vector<platform::DeviceRef>> devices() override { return inner_->devices(); }
  util::Result<std::unique_ptr<platform::InputStream>> build_input_stream(const platform::DeviceRef& device,
                                                                          const platform::StreamConfig& config,
                                                                          platform::InputDataCallback on_data,
                                                                          platform::StreamErrorCallback on_error) override;
};

// The first task spawned after the engine has returned is the history task.
class TimedRuntime final : public Timed<platform::TaskRuntime> {
 public:
  using Timed::Timed;
  void spawn(Task task) override;
};

}  // namespace murmel::bench
