#pragma once
// AudioRecorder: the microphone as a 16 kHz mono, voice-gated recording. It
// owns one worker thread that opens the input stream, feeds the level meter,
// converts and frames the audio and, while recording, keeps what the detector
// passes as speech. Calls are not synchronised: one caller at a time (the
// recording manager keeps the recorder behind its own lock).
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_chunk.h"
#include "audio/recorder.h"
#include "audio/recorder_command.h"
#include "audio/voice_activity_detector.h"
#include "platform/audio_host.h"
#include "util/channel.h"
#include "util/result.h"

namespace murmel::audio {

// A detector shared between the recorder and its worker, behind a lock.
struct SharedDetector {
  std::mutex mutex;
  std::unique_ptr<VoiceActivityDetector> detector;
};

// Called on the worker thread with 16 levels in [0, 1].
using LevelCallback = std::function<void(const std::vector<float>& levels)>;

enum class RecorderErrorKind { PermissionDenied, General };
// How `open` classifies its error text.
RecorderErrorKind classify_open_error(std::string_view error);

struct RecorderTimeouts {
  // Per audio message while a Stop drains the stream for its end-of-stream mark.
  std::chrono::milliseconds end_of_stream{2000};
  // How often an idle worker looks at its commands when no audio arrives.
  std::chrono::milliseconds command_poll{20};
  // The longest open, stop and close wait for the worker.
  std::chrono::milliseconds worker_reply{10000};
};

class AudioRecorder final : public Recorder {
 public:
  explicit AudioRecorder(std::shared_ptr<platform::AudioHost> host, RecorderTimeouts timeouts = {});
  // Closes the recorder if it is still open.
  ~AudioRecorder() override;
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Replaces any earlier detector.
  AudioRecorder& with_vad(std::unique_ptr<VoiceActivityDetector> vad);
  // Replaces any earlier callback.
  AudioRecorder& with_level_callback(LevelCallback callback);

  // Starts the worker on `device` (the system's default input device when
  // none): fails with "No input device found", with the input stream's text
  // (classify it with classify_open_error), or with
  // "Failed to initialize microphone worker: {}". Succeeds at once when open.
  util::Status open(std::optional<platform::DeviceRef> device = std::nullopt) override;
  // Begins a recording; without an open worker it does nothing.
  util::Status start() override;
  // Ends the recording and returns its samples (mono, 16 kHz). Without an
  // open worker it returns an empty recording.
  util::Result<std::vector<float>> stop() override;
  // Shuts the worker down and waits (bounded) for it to end.
  util::Status close() override;

  bool is_open() const { return cmd_tx_ != nullptr; }

 private:
  struct WorkerHandle;

  std::shared_ptr<platform::AudioHost> host_;
  RecorderTimeouts timeouts_;
  std::optional<platform::DeviceRef> device_;
  // Sends `command` and wakes the worker; false when the worker has ended.
  bool send_command(RecorderCommand command);

  util::ChannelPtr<RecorderCommand> cmd_tx_;
  AudioChannel audio_tx_;  // the worker's audio channel, for its wake-ups
  std::unique_ptr<WorkerHandle> worker_handle_;
  std::shared_ptr<SharedDetector> vad_;
  std::shared_ptr<LevelCallback> level_cb_;
};

}  // namespace murmel::audio
