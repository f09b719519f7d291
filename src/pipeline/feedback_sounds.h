#pragma once
// FeedbackSounds: the short sounds that tell the user a recording has
// started or stopped. Finds a theme's sound file and plays a file on the
// output device of `selected_output_device` at `audio_feedback_volume`.
// Whether a sound plays at all (`audio_feedback`) is the callers' choice.
#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "audio/manager/feedback_sound_service.h"
#include "platform/paths.h"
#include "platform/sound_player.h"
#include "platform/store.h"
#include "settings/settings_enums.h"
#include "util/result.h"

namespace murmel::pipeline {

inline constexpr std::string_view kAudioFeedbackLogTarget = "murmel_lib::audio_feedback";

class FeedbackSounds final : public audio::FeedbackSoundService {
 public:
  // `paths` and `portable` are not owned and must outlive this object.
  FeedbackSounds(std::shared_ptr<platform::Store> settings, const platform::Paths& paths,
                 std::shared_ptr<platform::SoundPlayer> player,
                 const platform::PortableDataDir& portable = platform::portable_data_dir());
  // Waits for the sounds still playing in the background.
  ~FeedbackSounds() override;
  FeedbackSounds(const FeedbackSounds&) = delete;
  FeedbackSounds& operator=(const FeedbackSounds&) = delete;

  // marimba, pop: "<theme>_start.wav" / "<theme>_stop.wav" in the resource
  // folder; custom: "custom_start.wav" / "custom_stop.wav" in the app data
  // folder (the portable one in portable mode). None when the folder cannot
  // be resolved; the file's existence is not tested.
  std::optional<std::filesystem::path> feedback_sound_path(settings::SoundTheme theme,
                                                           audio::FeedbackSound sound) const override;

  // Plays the file on the chosen device and returns when it has finished.
  util::Status play_sound_file(const std::filesystem::path& file);
  // play_sound_file with its failure logged as "Failed to play sound '{}': {}".
  void play_feedback_sound(const std::filesystem::path& file) override;
  // The same on a thread of its own (the stop sound): returns at once.
  void play_feedback_sound_in_background(std::filesystem::path file);

  // Whether "custom_<kind>.wav" exists in the app data folder (kind "start" or "stop").
  bool custom_sound_exists(std::string_view kind) const;

 private:
  util::Result<std::optional<std::size_t>> choose_device(const std::optional<std::string>& name);

  std::shared_ptr<platform::Store> settings_;
  const platform::Paths& paths_;
  std::shared_ptr<platform::SoundPlayer> player_;
  const platform::PortableDataDir& portable_;

  struct Background {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex background_mutex_;
  std::list<Background> background_;
};

}  // namespace murmel::pipeline
