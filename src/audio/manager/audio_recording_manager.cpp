#include "audio/manager/audio_recording_manager.h"

#include <future>
#include <utility>

#include "audio/input_stream.h"
#include "audio/manager/duration_text.h"
#include "audio/silero_vad.h"
#include "audio/smoothed_vad.h"
#include "settings/delay_setting.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::audio {
namespace {

constexpr float kVadThreshold = 0.3f;
constexpr std::size_t kPreRollFrames = 15;
constexpr std::size_t kHangoverFrames = 15;
constexpr std::size_t kOnsetFrames = 2;
constexpr std::size_t kOneSecond = 16'000;      // samples at 16 kHz
constexpr std::size_t kPaddedLength = 20'000;  // 1.25 s
constexpr auto kOnDemandFeedbackDelay = std::chrono::milliseconds(100);

MicrophoneMode mode_of(const settings::AppSettings& s) {
  return s.always_on_microphone ? MicrophoneMode::AlwaysOn : MicrophoneMode::OnDemand;
}

}  // namespace

void pad_short_recording(std::vector<float>& samples) {
  if (!samples.empty() && samples.size() < kOneSecond) samples.resize(kPaddedLength, 0.0f);
}

void emit_levels(platform::Events& events, const std::vector<float>& levels) {
  platform::EventPayload payload = platform::EventPayload::array();
  for (float level : levels) payload.push_back(level);
  // Emitting reaches every window, the overlay among them; a failure is ignored.
  (void)events.emit(kMicLevelEvent, payload);
}

AudioRecordingManager::AudioRecordingManager(RecordingManagerServices services) : services_(std::move(services)) {
  const auto settings = settings::get_settings(*services_.settings);
  mode_ = mode_of(settings);
  if (mode_ == MicrophoneMode::AlwaysOn) {
    if (auto status = start_microphone_stream(); !status) {
      log::error(kManagerLogTarget, "Failed to open microphone stream: {}", status.error());
    }
  }
}

AudioRecordingManager::~AudioRecordingManager() {
  std::list<Sequence> sequences;
  {
    std::lock_guard lock(sequences_mutex_);
    sequences.swap(sequences_);
  }
  for (auto& s : sequences) s.thread.request_stop();
  sequences.clear();  // joins
  stop_microphone_stream();
  remove_mute();
}

util::Result<std::filesystem::path> AudioRecordingManager::vad_model_path() const {
  if (!services_.paths) return util::fail("no resource folder");
  auto dir = services_.paths->resource_dir();
  if (!dir) return util::fail(dir.error());
  return *dir / "models" / "silero_vad_v4.onnx";
}

util::Status AudioRecordingManager::start_microphone_stream() {
  std::lock_guard open_lock(open_mutex_);
  if (is_open_) {
    log::debug(kManagerLogTarget, "Microphone stream already active");
    return {};
  }
  const auto started = std::chrono::steady_clock::now();
  // A mute of ours that could not be lifted stays recorded, so that a later
  // remove_mute still undoes it.
  std::lock_guard mute_lock(mute_mutex_);

  auto model = vad_model_path();
  if (!model) return util::fail("Failed to resolve VAD path: " + model.error());

  std::lock_guard recorder_lock(recorder_mutex_);
  if (!recorder_) {
    auto silero = SileroVad::create(model->string(), kVadThreshold);
    if (!silero) return util::fail("Failed to create SileroVad: " + silero.error());
    auto smoothed =
        std::make_unique<SmoothedVad>(std::move(silero).value(), kPreRollFrames, kHangoverFrames, kOnsetFrames);
    auto recorder = std::make_unique<AudioRecorder>(services_.audio_host, services_.recorder_timeouts);
    recorder->with_vad(std::move(smoothed));
    recorder->with_level_callback(
        [events = services_.events](const std::vector<float>& levels) { emit_levels(*events, levels); });
    if (services_.wrap_recorder) {
      recorder_ = services_.wrap_recorder(std::move(recorder));
    } else {
      recorder_ = std::move(recorder);
    }
    if (!recorder_) return util::fail("Recorder not available");
  }

  std::optional<platform::DeviceRef> device;
  const auto settings = settings::get_settings(*services_.settings);
  if (settings.selected_microphone) {
    auto devices = list_input_devices(*services_.audio_host);
    if (!devices) {
      log::debug(kManagerLogTarget, "Failed to list devices, using default: {}", devices.error());
    } else {
      for (const auto& d : *devices) {
        if (d.name == *settings.selected_microphone) {
          device = d.device;
          break;
        }
      }
    }
  }

  if (auto status = recorder_->open(device); !status) return util::fail("Failed to open recorder: " + status.error());
  is_open_ = true;
  log::info(kManagerLogTarget, "Microphone stream initialized in {}",
            duration_text(std::chrono::steady_clock::now() - started));
  return {};
}

void AudioRecordingManager::stop_microphone_stream() {
  std::lock_guard open_lock(open_mutex_);
  if (!is_open_) return;
  std::lock_guard mute_lock(mute_mutex_);
  (void)lift_mute_locked();
  {
    std::lock_guard recorder_lock(recorder_mutex_);
    if (recorder_) {
      bool was_recording = false;
      {
        std::lock_guard recording_lock(recording_mutex_);
        was_recording = is_recording_;
      }
      if (was_recording) {
        (void)recorder_->stop();
        std::lock_guard recording_lock(recording_mutex_);
        is_recording_ = false;
      }
      (void)recorder_->close();
    }
  }
  is_open_ = false;
  log::debug(kManagerLogTarget, "Microphone stream stopped");
}

util::Status AudioRecordingManager::update_mode(MicrophoneMode mode) {
  // The state lock keeps recordings from starting or ending their stream
  // handling halfway through the change; taken first, as everywhere.
  std::lock_guard state_lock(state_mutex_);
  MicrophoneMode current;
  {
    std::lock_guard mode_lock(mode_mutex_);
    current = mode_;
  }
  if (current == MicrophoneMode::OnDemand && mode == MicrophoneMode::AlwaysOn) {
    if (auto status = start_microphone_stream(); !status) return status;
  } else if (current == MicrophoneMode::AlwaysOn && mode == MicrophoneMode::OnDemand) {
    // A running recording keeps its stream; its end closes it, the mode
    // being on-demand by then.
    if (!recording_or_stopping()) stop_microphone_stream();
  }
  std::lock_guard mode_lock(mode_mutex_);
  mode_ = mode;
  return {};
}

util::Status AudioRecordingManager::update_selected_device() {
  if (!is_stream_open()) return {};  // the next opening reads the new setting
  std::lock_guard state_lock(state_mutex_);
  if (recording_or_stopping()) {
    device_switch_pending_ = true;
    return {};
  }
  device_switch_pending_ = false;
  // Asked again under the state lock: the end of a recording may have
  // closed the stream since (on-demand), and must not find it reopened.
  if (!is_stream_open()) return {};
  stop_microphone_stream();
  return start_microphone_stream();
}

bool AudioRecordingManager::recording_or_stopping() const {
  if (!state_.is_idle()) return true;
  // A stop in progress (the extra buffer, the recorder's stop) still needs the stream.
  std::lock_guard recording_lock(recording_mutex_);
  return is_recording_;
}


util::Result<std::uint64_t> AudioRecordingManager::start_recording(const std::string& binding_id) {
  std::unique_lock state_lock(state_mutex_);
  if (!state_.is_idle()) return util::fail("Already recording");
  MicrophoneMode mode;
  {
    std::lock_guard mode_lock(mode_mutex_);
    mode = mode_;
  }
  // On-demand opens the stream for this recording; always-on opens it only
  // when an earlier opening failed.
  if (mode == MicrophoneMode::OnDemand || !is_stream_open()) {
    if (auto status = start_microphone_stream(); !status) {
      log::error(kManagerLogTarget, "Failed to open microphone stream: {}", status.error());
      remove_mute();
      return util::fail(status.error());
    }
  }

  bool started = false;
  {
    std::lock_guard recorder_lock(recorder_mutex_);
    if (recorder_ && recorder_->start()) {
      std::lock_guard recording_lock(recording_mutex_);
      is_recording_ = true;
      started = true;
    }
  }
  if (!started) {
    if (mode == MicrophoneMode::OnDemand) stop_microphone_stream();
    remove_mute();
    return util::fail("Recorder not available");
  }
  state_.binding_id = binding_id;
  const std::uint64_t number = ++recording_number_;
  log::debug(kManagerLogTarget, "Recording started for binding {}", binding_id);
  return number;
}

util::Status AudioRecordingManager::try_start_recording(const std::string& binding_id) {
  auto started = start_recording(binding_id);
  if (!started) return util::fail(started.error());
  return {};
}

util::Status AudioRecordingManager::start_recording_with_feedback(const std::string& binding_id) {
  const auto settings = settings::get_settings(*services_.settings);
  if (settings.always_on_microphone) {
    // The sound begins with the recording; the mute waits for both the end
    // of the sound and the outcome of this recording's start.
    auto outcome = std::make_shared<std::promise<std::optional<std::uint64_t>>>();
    std::shared_future<std::optional<std::uint64_t>> result = outcome->get_future().share();
    spawn_sequence([this, result](std::stop_token) {
      play_start_feedback();
      if (auto recording = result.get()) apply_mute_for(*recording);
    });
    auto started = start_recording(binding_id);
    outcome->set_value(started ? std::optional<std::uint64_t>(*started) : std::nullopt);
    if (!started) return util::fail(started.error());
    return {};
  }

  auto started = start_recording(binding_id);
  if (!started) return util::fail(started.error());
  const std::uint64_t recording = *started;
  spawn_sequence([this, recording](std::stop_token stop) {
    if (!services_.clock->sleep_for(kOnDemandFeedbackDelay, stop)) return;
    log::debug(kActionsLogTarget, "Handling delayed audio feedback/mute sequence");
    play_start_feedback();
    apply_mute_for(recording);
  });
  return {};
}

void AudioRecordingManager::spawn_sequence(std::function<void(std::stop_token)> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(sequences_mutex_);
  sequences_.remove_if([](const Sequence& s) { return s.done->load(); });  // finished ones join at once
  sequences_.push_back(Sequence{done, std::jthread([body = std::move(body), done](std::stop_token stop) {
                                  body(stop);
                                  done->store(true);
                                })});
}

std::optional<std::vector<float>> AudioRecordingManager::stop_recording(const std::string& binding_id) {
  {
    std::lock_guard state_lock(state_mutex_);
    if (!state_.is_recording_for(binding_id)) return std::nullopt;
    state_.binding_id.reset();
  }
  // Idle now, so no start sequence mutes any more: lift a mute it applied
  // after the dictation stop's own unmute, in either mode.
  remove_mute();

  const auto settings = settings::get_settings(*services_.settings);
  if (settings.extra_recording_buffer_ms > 0) {
    const auto buffer =
        settings::delay_setting(kManagerLogTarget, "extra_recording_buffer_ms", settings.extra_recording_buffer_ms);
    log::debug(kManagerLogTarget, "Extra recording buffer: sleeping {}ms before stopping", buffer.count());
    // The recorder keeps capturing meanwhile.
    services_.clock->sleep_for(buffer);
  }

  std::vector<float> samples;
  {
    std::lock_guard recorder_lock(recorder_mutex_);
    if (recorder_) {
      auto stopped = recorder_->stop();
      if (stopped) {
        samples = std::move(stopped).value();
      } else {
        log::error(kManagerLogTarget, "stop() failed: {}", stopped.error());
      }
    } else {
      log::error(kManagerLogTarget, "Recorder not available");
    }
    // Still under the recorder lock: a recording that starts next sets the
    // flag after this.
    std::lock_guard recording_lock(recording_mutex_);
    is_recording_ = false;
  }
  finish_recording_stream();
  pad_short_recording(samples);
  return samples;
}

void AudioRecordingManager::cancel_recording() {
  {
    std::lock_guard state_lock(state_mutex_);
    if (state_.is_idle()) return;
    state_.binding_id.reset();
  }
  {
    std::lock_guard recorder_lock(recorder_mutex_);
    if (recorder_) (void)recorder_->stop();
    std::lock_guard recording_lock(recording_mutex_);
    is_recording_ = false;
  }
  remove_mute();
  finish_recording_stream();
}

void AudioRecordingManager::finish_recording_stream() {
  // Under the state lock, so that a mode or device change cannot fall
  // between reading the mode and acting on it.
  std::lock_guard state_lock(state_mutex_);
  // A recording that began meanwhile keeps the stream; a pending switch
  // waits for its end.
  if (recording_or_stopping()) return;
  if (mode() == MicrophoneMode::OnDemand) {
    device_switch_pending_ = false;  // the next opening reads the setting anyway
    stop_microphone_stream();
    return;
  }
  if (!device_switch_pending_.exchange(false) || !is_stream_open()) return;
  stop_microphone_stream();
  if (auto status = start_microphone_stream(); !status) {
    log::error(kManagerLogTarget, "Failed to reopen microphone stream: {}", status.error());
  }
}

bool AudioRecordingManager::is_recording() const {
  std::lock_guard lock(state_mutex_);
  return !state_.is_idle();
}

MicrophoneMode AudioRecordingManager::mode() const {
  std::lock_guard lock(mode_mutex_);
  return mode_;
}

bool AudioRecordingManager::is_stream_open() const {
  std::lock_guard lock(open_mutex_);
  return is_open_;
}

bool AudioRecordingManager::did_mute() const {
  std::lock_guard lock(mute_mutex_);
  return muted_device_.has_value();
}

void AudioRecordingManager::apply_mute() { apply_mute_for(std::nullopt); }

void AudioRecordingManager::apply_mute_for(std::optional<std::uint64_t> recording) {
  const auto settings = settings::get_settings(*services_.settings);
  if (!settings.mute_while_recording) return;
  // Held to the end: a recording that ends meanwhile either sees the mute
  // and lifts it, or has ended before the test below.
  std::lock_guard state_lock(state_mutex_);
  if (state_.is_idle() || (recording && *recording != recording_number_)) return;
  std::lock_guard open_lock(open_mutex_);
  std::lock_guard mute_lock(mute_mutex_);
  if (!is_open_ || muted_device_) return;
  auto muted = services_.mute->mute_default_output();
  if (!muted) {
    log::warn(kManagerLogTarget, "Failed to apply mute: {}", muted.error());
    return;
  }
  if (!*muted) {
    log::debug(kManagerLogTarget, "Output device already muted, left as it is");
    return;
  }
  muted_device_ = std::move(*muted);
  log::debug(kManagerLogTarget, "Mute applied");
}

bool AudioRecordingManager::lift_mute_locked() {
  if (!muted_device_) return false;
  auto lifted = services_.mute->unmute(*muted_device_);
  if (!lifted) {
    // Kept: a failure that may pass (a busy or restarting server) is
    // retried by the next remove_mute or closing.
    log::warn(kManagerLogTarget, "Failed to remove mute: {}", lifted.error());
    return false;
  }
  if (*lifted == platform::UnmuteOutcome::DeviceGone) {
    log::debug(kManagerLogTarget, "The muted output device is gone; nothing to unmute");
  }
  muted_device_.reset();
  return true;
}

void AudioRecordingManager::remove_mute() {
  std::lock_guard lock(mute_mutex_);
  if (lift_mute_locked()) log::debug(kManagerLogTarget, "Mute removed");
}

void AudioRecordingManager::play_start_feedback() {
  const auto settings = settings::get_settings(*services_.settings);
  if (!settings.audio_feedback || !services_.feedback) return;
  if (auto path = services_.feedback->feedback_sound_path(settings.sound_theme, FeedbackSound::Start)) {
    services_.feedback->play_feedback_sound(*path);
  }
}

}  // namespace murmel::audio
