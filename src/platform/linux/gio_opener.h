#pragma once
// Opener through GIO: URLs and paths go to their default handlers, the
// microphone settings to the first installed sound settings program. Each is
// started from its desktop entry with an argument vector, never through a
// shell.
#include <string>
#include <vector>

#include "platform/opener.h"

namespace murmel::platform::linux_impl {

// Desktop ids of the sound settings, best first: GNOME's sound panel,
// PulseAudio Volume Control (under its newer and its older id), KDE's audio
// settings.
std::vector<std::string> sound_settings_desktop_ids();

class GioOpener final : public Opener {
 public:
  explicit GioOpener(std::vector<std::string> sound_settings_ids = sound_settings_desktop_ids());

  util::Status open_url(std::string_view url) override;
  util::Status open_path(const std::filesystem::path& path) override;
  // Fails with kNoSoundSettings when none of the desktop ids is installed.
  util::Status open_microphone_settings() override;

 private:
  std::vector<std::string> sound_settings_ids_;
};

inline constexpr const char* kNoSoundSettings =
    "No sound settings are installed (GNOME Settings, PulseAudio Volume Control or KDE's audio settings)";

}  // namespace murmel::platform::linux_impl
