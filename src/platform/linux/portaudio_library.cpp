/*
 * Holds the process-wide PortAudio lock and ties Pa_Initialize and Pa_Terminate to the life of a
 * PortAudioLibrary object.
 */
#include "platform/linux/portaudio_library.h"

namespace murmel::platform::linux_impl {

std::mutex& portaudio_mutex() {
  static std::mutex mutex;
  return mutex;
}

PortAudioLibrary::PortAudioLibrary() {
  std::lock_guard lock(portaudio_mutex());
  init_ = Pa_Initialize();
}

PortAudioLibrary::~PortAudioLibrary() {
  // Only a successful Pa_Initialize is paired with Pa_Terminate, keeping PortAudio's count
  // balanced.
  if (init_ != paNoError) return;
  std::lock_guard lock(portaudio_mutex());
  Pa_Terminate();
}

}  // namespace murmel::platform::linux_impl
