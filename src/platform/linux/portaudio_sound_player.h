#pragma once
// SoundPlayer over PortAudio (output, blocking writes), for machines without
// a sound server; the decoding and conversion are in sound_decoding.h.
#include <filesystem>
#include <memory>

#include "platform/linux/sound_decoding.h"
#include "platform/sound_player.h"

namespace murmel::platform::linux_impl {

class PortAudioLibrary;

class PortAudioSoundPlayer final : public SoundPlayer {
 public:
  PortAudioSoundPlayer();
  ~PortAudioSoundPlayer() override;
  PortAudioSoundPlayer(const PortAudioSoundPlayer&) = delete;
  PortAudioSoundPlayer& operator=(const PortAudioSoundPlayer&) = delete;

  bool available() const override;
  // `index` is PortAudio's device number.
  util::Result<std::vector<OutputDevice>> output_devices() override;
  util::Status play(const std::filesystem::path& file, std::optional<std::size_t> device, float volume) override;

 private:
  std::unique_ptr<PortAudioLibrary> library_;
  bool initialised_ = false;
  std::string init_error_;
};

}  // namespace murmel::platform::linux_impl
