#pragma once
// RecordingOverlay: the small "recording_overlay" window's show and hide
// signals. The overlay layer implements it; the pipeline calls it when a
// dictation starts, moves to transcription, ends or is cancelled.
#include <string_view>

namespace murmel::pipeline {

inline constexpr std::string_view kOverlayRecording = "recording";
inline constexpr std::string_view kOverlayTranscribing = "transcribing";

class RecordingOverlay {
 public:
  virtual ~RecordingOverlay() = default;

  // Shows the overlay with `state` ("recording" or "transcribing"); does
  // nothing when `overlay_position` is none or the window does not exist.
  // Failures are ignored. Any thread; never waits for the main thread.
  virtual void show_recording_overlay(std::string_view state) = 0;
  // Hides the overlay; returns at once (the window goes away a little later).
  // Any thread; never waits for the main thread.
  virtual void hide_recording_overlay() = 0;
};

}  // namespace murmel::pipeline
