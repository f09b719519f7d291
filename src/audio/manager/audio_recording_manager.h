#pragma once
// AudioRecordingManager: the one object through which the application drives
// the microphone. It keeps the input stream open all the time (always-on) or
// only around a recording (on-demand), picks the capture device from the
// settings, builds the recorder once with its detector and level callback,
// starts and stops recordings for a shortcut binding, and mutes the default
// output device while a recording runs when the settings ask for it.
//
// Locks: every field has its own, and whenever two are held they are taken
// in the order state, mode, is_open, did_mute, recorder, is_recording.
// Nothing else in the program takes these locks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_recorder.h"
#include "audio/manager/feedback_sound_service.h"
#include "platform/audio_host.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/store.h"
#include "platform/system_mute.h"
#include "util/clock.h"
#include "util/result.h"

namespace murmel::audio {

inline constexpr std::string_view kManagerLogTarget = "murmel_lib::managers::audio";
inline constexpr std::string_view kActionsLogTarget = "murmel_lib::actions";
inline constexpr const char* kMicLevelEvent = "mic-level";

enum class MicrophoneMode { AlwaysOn, OnDemand };

// Idle, or recording for one shortcut binding ("transcribe", ...).
struct RecordingState {
  std::optional<std::string> binding_id;  // none: Idle

  bool is_idle() const { return !binding_id.has_value(); }
  bool is_recording_for(std::string_view binding) const { return binding_id && *binding_id == binding; }
};

// Everything the manager works with. Shared handles are kept; `paths` is not
// owned and must outlive the manager.
struct RecordingManagerServices {
  std::shared_ptr<platform::Store> settings;  // the settings store
  const platform::Paths* paths = nullptr;     // the resource folder (detector model)
  std::shared_ptr<platform::AudioHost> audio_host;
  std::shared_ptr<platform::Events> events;
  std::shared_ptr<platform::SystemMute> mute;
  std::shared_ptr<FeedbackSoundService> feedback;
  std::shared_ptr<util::Clock> clock;  // the extra recording buffer and the 100 ms start delay
  RecorderTimeouts recorder_timeouts{};
  // Given the recorder the manager builds (detector and level meter
  // attached), returns the one it drives; none: that recorder itself. Tests
  // put a recorder of their own in front of it.
  std::function<std::unique_ptr<Recorder>(std::unique_ptr<AudioRecorder>)> wrap_recorder{};
};

// A recording of 1 to 15,999 samples (under one second at 16 kHz) is padded
// with zeros to 20,000; an empty one and one of 16,000 or more stay as they are.
void pad_short_recording(std::vector<float>& samples);

// Publishes 16 levels as "mic-level" (a JSON array); a failed emission is ignored.
void emit_levels(platform::Events& events, const std::vector<float>& levels);

class AudioRecordingManager {
 public:
  // Reads the settings; in always-on mode opens the stream at once. A failed
  // opening is logged and leaves the stream closed: the next recording tries
  // again.
  explicit AudioRecordingManager(RecordingManagerServices services);
  // Waits for the start-sequence threads, closes the stream and lifts our mute.
  ~AudioRecordingManager();
  AudioRecordingManager(const AudioRecordingManager&) = delete;
  AudioRecordingManager& operator=(const AudioRecordingManager&) = delete;

  // Opens the recorder on the selected device. Succeeds at once when the
  // stream is open already (the device setting is not read again).
  util::Status start_microphone_stream();
  // Stops a running recording (its samples are dropped), closes the
  // recorder and lifts our mute. Nothing happens on a closed stream.
  void stop_microphone_stream();

  // After `always_on_microphone` has been stored. One call does the whole
  // change in the manager's lock order, so the command layer takes none of
  // the manager's locks itself. Fails with the stream's error when the
  // stream cannot be opened for always-on (the mode then stays on-demand).
  util::Status update_mode(MicrophoneMode mode);
  // After `selected_microphone` has been stored: an open stream is reopened
  // on the new device, at once when idle, else when the running recording
  // ends (the recording is kept). Fails with the reopening's error.
  util::Status update_selected_device();

  // Starts recording for `binding_id`. Fails with "Already recording", with
  // the stream's error text unchanged, or with "Recorder not available". A
  // failed start closes a stream it opened and lifts our mute.
  util::Status try_start_recording(const std::string& binding_id);
  // The dictation start: the recording together with the start sound and the
  // mute. Always-on (`always_on_microphone` as read now): the sound plays on
  // a thread of its own while the recording starts; after the sound that
  // thread mutes if the start succeeded and the recording still runs.
  // On-demand: the recording starts first; only when it did, a thread waits
  // 100 ms, plays the sound and mutes if the recording still runs.
  util::Status start_recording_with_feedback(const std::string& binding_id);
  // Ends the recording of `binding_id` and returns its 16 kHz samples
  // (padded, see pad_short_recording); none when that binding is not
  // recording. Lifts our mute in both modes. Blocks for the extra recording
  // buffer and the recorder's stop.
  std::optional<std::vector<float>> stop_recording(const std::string& binding_id);
  // Discards the running recording and lifts our mute.
  void cancel_recording();

  bool is_recording() const;
  MicrophoneMode mode() const;
  bool is_stream_open() const;
  // True while the output is muted by us.
  bool did_mute() const;

  // Mutes the default output device for the running recording when
  // `mute_while_recording` is on and the stream is open.
  void apply_mute();
  // Unmutes the device we muted, if any.
  void remove_mute();
  // Plays the start sound of the theme when `audio_feedback` is on; returns
  // when it has finished.
  void play_start_feedback();

 private:
  util::Result<std::uint64_t> start_recording(const std::string& binding_id);
  void apply_mute_for(std::optional<std::uint64_t> recording);
  // With mute_mutex_ held: unmutes the device we muted. The record goes once
  // the device is unmuted or no longer exists; true then.
  bool lift_mute_locked();
  // With state_mutex_ held: a recording runs, or one is still being stopped.
  bool recording_or_stopping() const;
  // After a recording's end: closes the stream in on-demand mode, or does a
  // device switch that waited for the end; leaves both to a recording that
  // began meanwhile.
  void finish_recording_stream();
  void spawn_sequence(std::function<void(std::stop_token)> body);
  util::Result<std::filesystem::path> vad_model_path() const;

  RecordingManagerServices services_;

  // The fields, each behind its own lock (see the lock order above).
  mutable std::mutex state_mutex_;
  RecordingState state_;
  std::uint64_t recording_number_ = 0;  // counts successful starts; under state_mutex_

  mutable std::mutex mode_mutex_;
  MicrophoneMode mode_;

  mutable std::mutex open_mutex_;
  bool is_open_ = false;

  mutable std::mutex mute_mutex_;
  // The device we muted and have not yet unmuted (did_mute).
  std::optional<std::string> muted_device_;

  mutable std::mutex recorder_mutex_;
  std::unique_ptr<Recorder> recorder_;

  mutable std::mutex recording_mutex_;
  bool is_recording_ = false;

  // A device change that waits for the running recording to end.
  std::atomic<bool> device_switch_pending_{false};

  // The start-sequence threads; a leaf lock, never held while taking another.
  struct Sequence {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex sequences_mutex_;
  std::list<Sequence> sequences_;
};

}  // namespace murmel::audio
