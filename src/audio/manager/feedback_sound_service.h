#pragma once
// What the recording manager needs of the feedback sounds, which the
// dictation pipeline implements: finding a theme's sound file and playing it.
#include <filesystem>
#include <optional>

#include "settings/settings_enums.h"

namespace murmel::audio {

enum class FeedbackSound { Start, Stop };

class FeedbackSoundService {
 public:
  virtual ~FeedbackSoundService() = default;

  // The sound file of `theme`; none when its folder cannot be resolved.
  // Whether the file exists is not tested.
  virtual std::optional<std::filesystem::path> feedback_sound_path(settings::SoundTheme theme,
                                                                   FeedbackSound sound) const = 0;

  // Plays the file on the chosen output device at the chosen volume and
  // returns when it has finished. Failures are logged, never returned.
  virtual void play_feedback_sound(const std::filesystem::path& file) = 0;
};

}  // namespace murmel::audio
