/*
 * Pass-through wrappers forward each call to the part they wrap and note steady-clock times in one
 * shared StepMarks, so a dictation's steps can be read off afterwards. StepMarks keeps only the
 * first time of each kind, under one mutex, and wakes waiters whenever a new mark lands. Some
 * wrappers mark only once an earlier step is marked, so events from before that step are ignored.
 * reset must run before each dictation, since slots that are already filled are never overwritten.
 */
#include "step_probes.h"

namespace murmel::bench {

// Clears every mark, both spelling sums and the kept samples; without it the previous round's
// first marks would win.
void StepMarks::reset() {
  std::lock_guard lock(mutex_);
  at_.fill(std::nullopt);
  spelling_ = {};
  spelling_before_engine_ = {};
  samples_.clear();
}

void StepMarks::mark(Mark mark) {
  // The time is taken before locking, so waiting for the mutex is not counted in the step.
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    auto& slot = at_[static_cast<std::size_t>(mark)];
    // First mark wins: a repeat leaves the earlier time and wakes no one.
    if (slot) return;
    slot = now;
  }
  // Notified after the lock is released, so woken waiters need not block on it straight away.
  changed_.notify_all();
}

void StepMarks::mark_after(Mark after, Mark mark) {
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    // An `after` that is not yet marked drops the event entirely; it is not kept for later.
    if (!at_[static_cast<std::size_t>(after)]) return;
    auto& slot = at_[static_cast<std::size_t>(mark)];
    if (slot) return;
    slot = now;
  }
  changed_.notify_all();
}

std::optional<Clock::time_point> StepMarks::at(Mark mark) const {
  std::lock_guard lock(mutex_);
  return at_[static_cast<std::size_t>(mark)];
}

bool StepMarks::wait_for(Mark mark, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate makes this return true at once if the mark is already set, and guards against
  // spurious wakeups; false means the timeout passed.
  return changed_.wait_for(lock, timeout, [&] { return at_[static_cast<std::size_t>(mark)].has_value(); });
}

// The sum is chosen by whether the engine had returned at the time of the call, so lookups made
// before then do not count towards the dictation.
void StepMarks::add_spelling(Clock::duration spent) {
  std::lock_guard lock(mutex_);
  (at_[static_cast<std::size_t>(Mark::EngineReturned)] ? spelling_ : spelling_before_engine_) += spent;
}

Clock::duration StepMarks::spelling_before_engine() const {
  std::lock_guard lock(mutex_);
  return spelling_before_engine_;
}

Clock::duration StepMarks::spelling() const {
  std::lock_guard lock(mutex_);
  return spelling_;
}

// Copies the samples, replacing any earlier copy.
void StepMarks::keep_samples(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  samples_.assign(samples.begin(), samples.end());
}

// Returns a copy taken under the lock.
std::vector<float> StepMarks::samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

void TimedAction::start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) {
  inner_->start(app, binding_id, shortcut_str);
}

void TimedAction::stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) {
  // StopEntered and StopReturned are taken on the thread that calls stop.
  marks_->mark(Mark::StopEntered);
  inner_->stop(app, binding_id, shortcut_str);
  marks_->mark(Mark::StopReturned);
}

util::Result<std::vector<float>> TimedRecorder::stop() {
  marks_->mark(Mark::RecorderStopEntered);
  auto samples = inner_->stop();
  marks_->mark(Mark::RecorderStopReturned);
  return samples;
}

util::Status TimedRecorder::close() {
  marks_->mark(Mark::CloseEntered);
  auto status = inner_->close();
  marks_->mark(Mark::CloseReturned);
  return status;
}

namespace {

// Wraps an engine so that each transcribe marks its start and end and keeps the samples it was
// given.
class TimedEngine final : public transcription::SpeechEngine {
 public:
  TimedEngine(std::unique_ptr<transcription::SpeechEngine> inner, std::shared_ptr<StepMarks> marks)
      : inner_(std::move(inner)), marks_(std::move(marks)) {}

  util::Result<std::string> transcribe(std::span<const float> samples) override {
    marks_->mark(Mark::EngineEntered);
    auto text = inner_->transcribe(samples);
    marks_->mark(Mark::EngineReturned);
    // Kept for the engine-alone run; counted in the step after the engine.
    marks_->keep_samples(samples);
    return text;
  }

 private:
  std::unique_ptr<transcription::SpeechEngine> inner_;
  std::shared_ptr<StepMarks> marks_;
};

}  // namespace

// A failed load is returned unchanged; a loaded engine is wrapped in TimedEngine.
util::Result<std::unique_ptr<transcription::SpeechEngine>> TimedEngineLoader::load(
    const std::filesystem::path& model_folder) {
  auto engine = inner_->load(model_folder);
  if (!engine) return engine;
  return std::unique_ptr<transcription::SpeechEngine>(std::make_unique<TimedEngine>(std::move(*engine), marks_));
}

std::shared_ptr<const transcription::SpellChecker> TimedSpellCheckers::for_language(std::string_view app_language) {
  // Correction counts as begun only at the first lookup after the engine has returned.
  marks_->mark_after(Mark::EngineReturned, Mark::CorrectionBegins);
  // The measured span covers the inner lookup, including any dictionary load.
  const auto began = Clock::now();
  auto checker = inner_->for_language(app_language);
  marks_->add_spelling(Clock::now() - began);
  return checker;
}

util::Status TimedPaste::paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                               pipeline::PasteService::PasteFinished on_finished) {
  // Only the request is marked; Pasted is not set here.
  marks_->mark(Mark::PasteRequested);
  return inner_->paste(std::move(text), requested_at, std::move(on_finished));
}

util::Result<std::unique_ptr<platform::InputStream>> TimedAudioHost::build_input_stream(
    const platform::DeviceRef& device, const platform::StreamConfig& config, platform::InputDataCallback on_data,
    platform::StreamErrorCallback on_error) {
  return inner_->build_input_stream(
      device, config,
      [marks = marks_, on_data = std::move(on_data)](const void* data, std::size_t samples) {
        // The first buffer after the recorder's stop has begun is taken as the one that ends the
        // stream.
        marks->mark_after(Mark::RecorderStopEntered, Mark::EndOfStreamBuffer);
        on_data(data, samples);
      },
      std::move(on_error));
}

void TimedRuntime::spawn(Task task) {
  // Spawns before the engine returns are ignored, so the first spawn after it is taken as the
  // history task.
  marks_->mark_after(Mark::EngineReturned, Mark::HistorySpawned);
  inner_->spawn(std::move(task));
}

}  // namespace murmel::bench
