#pragma once
// PortAudio's global state (its initialisation count, device list and list of
// open streams) is not thread-safe, and the capture host and the sound player
// use it from different threads. Every PortAudio call except stream reads,
// writes and callbacks runs under the one lock below, Pa_Initialize and
// Pa_Terminate included.
#include <portaudio.h>

#include <memory>
#include <mutex>

namespace murmel::platform::linux_impl {

// The process-wide PortAudio lock.
std::mutex& portaudio_mutex();

// Keeps PortAudio initialised while held: Pa_Initialize on creation and
// Pa_Terminate on destruction, both under the lock.
class PortAudioLibrary {
 public:
  PortAudioLibrary();
  ~PortAudioLibrary();
  PortAudioLibrary(const PortAudioLibrary&) = delete;
  PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

  PaError init_error() const { return init_; }
  bool available() const { return init_ == paNoError; }

 private:
  PaError init_;
};

}  // namespace murmel::platform::linux_impl
