// Feedback sounds: the theme's file, the device choice by name, the volume,
// failures that end in one log line, and the stop sound in the background.
// The player is the fake (fixed duration on a manual clock).
#include "pipeline/feedback_sounds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/fake/fake_sound_player.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/linux/portaudio_sound_player.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel {
namespace {

namespace fs = std::filesystem;
using audio::FeedbackSound;
using pipeline::FeedbackSounds;
using settings::SoundTheme;

class FeedbackSoundsTest : public ::testing::Test {
 protected:
  // The clock is shared with the fake player, so each play lasts 400 ms of clock time and ends
  // only when the test advances the clock. Members are built in declaration order, so clock_
  // exists before player_ takes it.
  FeedbackSoundsTest()
      : paths_(fs::path(MURMEL_RESOURCES_DIR)),
        clock_(std::make_shared<util::ManualClock>()),
        player_(std::make_shared<platform::fake::FakeSoundPlayer>(clock_, std::chrono::milliseconds(400))),
        store_(platform::JsonFileStore::open(paths_.root() / "settings_store.json")) {}

  // Writes one change into the same store that each FeedbackSounds here is given, so the next play
  // sees the new setting.
  void set(const std::function<void(settings::AppSettings&)>& change) { settings::update_settings(*store_, change); }

  // Plays `file` on another thread and lets the fake's fixed duration pass.
  util::Status play_through(FeedbackSounds& sounds, const fs::path& file) {
    util::Status result;
    // Counting plays first lets the wait below target exactly this call's play, even after earlier
    // calls in a loop.
    const auto before = player_->plays().size();
    // The play blocks until the clock passes its duration, so it runs on its own thread while this
    // thread drives the clock. result is captured by reference and read only after the join.
    std::jthread t([&] { result = sounds.play_sound_file(file); });
    // If no play was recorded or the recorded play failed, nothing waits on the clock, so the
    // thread is simply joined.
    if (player_->wait_for_plays(before + 1) && player_->plays().back().ok) {
      // Waiting until one thread sleeps on the clock makes sure the advance is not taken before
      // the play starts waiting on it.
      EXPECT_TRUE(clock_->wait_for_waiters(1));
      clock_->advance(std::chrono::milliseconds(400));
    }
    // The explicit join is needed because the return value is copied before the jthread's
    // destructor would join.
    t.join();
    return result;
  }

  platform::fake::TempPaths paths_;
  std::shared_ptr<util::ManualClock> clock_;
  std::shared_ptr<platform::fake::FakeSoundPlayer> player_;
  std::shared_ptr<platform::Store> store_;
  // A PortableDataDir that is never initialised, for tests where custom sounds should resolve to
  // the ordinary data folder.
  platform::PortableDataDir not_portable_;
};

// Built-in themes resolve under the resources folder and Custom under the data folder. When the
// data folder can't be obtained, only Custom loses its path.
TEST_F(FeedbackSoundsTest, FindsEachThemesFile) {
  FeedbackSounds sounds(store_, paths_, player_, not_portable_);
  const fs::path res = MURMEL_RESOURCES_DIR;
  const fs::path data = paths_.root() / "data";
  struct Case {
    SoundTheme theme;
    FeedbackSound sound;
    fs::path expected;
  };
  const Case cases[] = {
      {SoundTheme::Marimba, FeedbackSound::Start, res / "marimba_start.wav"},
      {SoundTheme::Marimba, FeedbackSound::Stop, res / "marimba_stop.wav"},
      {SoundTheme::Pop, FeedbackSound::Start, res / "pop_start.wav"},
      {SoundTheme::Pop, FeedbackSound::Stop, res / "pop_stop.wav"},
      {SoundTheme::Custom, FeedbackSound::Start, data / "custom_start.wav"},
      {SoundTheme::Custom, FeedbackSound::Stop, data / "custom_stop.wav"},
  };
  for (const auto& c : cases) {
    auto path = sounds.feedback_sound_path(c.theme, c.sound);
    ASSERT_TRUE(path.has_value()) << c.expected;
    EXPECT_EQ(*path, c.expected);
  }
  paths_.fail_data_dir(true);
  EXPECT_FALSE(sounds.feedback_sound_path(SoundTheme::Custom, FeedbackSound::Start).has_value());
  EXPECT_TRUE(sounds.feedback_sound_path(SoundTheme::Pop, FeedbackSound::Start).has_value());
}

// Duration is frames divided by sample_rate; for example, 8820 frames at 44100 Hz is 0.2 s, which
// lies inside the accepted 0.05 to 1.0 s range.
TEST_F(FeedbackSoundsTest, BuiltInSoundsAreShortReadableWavs) {
  for (const char* name : {"marimba_start", "marimba_stop", "pop_start", "pop_stop"}) {
    auto sound = platform::linux_impl::decode_wav(fs::path(MURMEL_RESOURCES_DIR) / (std::string(name) + ".wav"));
    ASSERT_TRUE(sound.ok()) << name << ": " << sound.error();
    const double seconds = static_cast<double>(sound->frames()) / sound->sample_rate;
    EXPECT_GT(seconds, 0.05) << name;
    EXPECT_LT(seconds, 1.0) << name;
  }
}

// A "portable" folder beside the executable switches custom sounds to exe/Data.
// custom_sound_exists takes "start" or "stop" and looks for custom_<name>.wav there; any content
// counts.
TEST_F(FeedbackSoundsTest, CustomSoundsLiveInThePortableDataFolderWhenPortable) {
  const fs::path exe = paths_.executable_dir();
  fs::create_directories(exe / "portable");
  platform::PortableDataDir portable;
  portable.initialise(exe);
  FeedbackSounds sounds(store_, paths_, player_, portable);
  EXPECT_EQ(sounds.feedback_sound_path(SoundTheme::Custom, FeedbackSound::Stop), exe / "Data" / "custom_stop.wav");

  EXPECT_FALSE(sounds.custom_sound_exists("start"));
  fs::create_directories(exe / "Data");
  std::ofstream(exe / "Data" / "custom_start.wav") << "x";
  EXPECT_TRUE(sounds.custom_sound_exists("start"));
  EXPECT_FALSE(sounds.custom_sound_exists("stop"));
}

TEST_F(FeedbackSoundsTest, ChoosesTheOutputDeviceByItsExactName) {
  FeedbackSounds sounds(store_, paths_, player_, not_portable_);
  const fs::path file = fs::path(MURMEL_RESOURCES_DIR) / "pop_start.wav";
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::size_t> device;  // asked of the player
    std::string played_on;
    const char* log;  // expected line, or nullptr
  };
  // Only an unset setting or the exact "Default" means the default device, with no index
  // requested. "Headphones" matches index 1. Other spellings, such as "headphones" or "default",
  // are treated as names, are not found, and fall back to the default with a log line.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Speakers", "Using default device"},
      {"Default", std::nullopt, "Speakers", "Using default device"},
      {"Headphones", 1, "Headphones", nullptr},
      {"headphones", std::nullopt, "Speakers", "Device 'headphones' not found, using default device"},
      {"default", std::nullopt, "Speakers", "Device 'default' not found, using default device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(none)"));
    set([&](settings::AppSettings& s) { s.selected_output_device = c.setting; });
    // A fresh capture for each case keeps a log line from an earlier case from satisfying a later
    // check.
    log::Capture capture;
    ASSERT_TRUE(play_through(sounds, file).ok());
    const auto play = player_->plays().back();
    EXPECT_EQ(play.device, c.device);
    EXPECT_EQ(play.device_name, c.played_on);
    if (c.log) {
      EXPECT_TRUE(capture.contains(c.log));
    }
  }
}

TEST_F(FeedbackSoundsTest, DeviceListingFailuresEndThePlay) {
  FeedbackSounds sounds(store_, paths_, player_, not_portable_);
  const fs::path file = fs::path(MURMEL_RESOURCES_DIR) / "pop_start.wav";
  set([](settings::AppSettings& s) { s.selected_output_device = "Headphones"; });

  // The listing error is returned as the play's status, word for word.
  player_->fail_next_listing("Failed to list output devices: host gone");
  auto listing = sounds.play_sound_file(file);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error(), "Failed to list output devices: host gone");

  // An unreadable name before the match aborts; later devices are not tried.
  player_->fail_name(0, "device name unavailable");
  auto name = sounds.play_sound_file(file);
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error(), "device name unavailable");
  EXPECT_TRUE(player_->plays().empty());
}

// A volume of 0 still reaches the player, and the call still blocks for the sound's full length.
TEST_F(FeedbackSoundsTest, PlaysAtTheSetVolumeAndSilenceStillTakesItsTime) {
  FeedbackSounds sounds(store_, paths_, player_, not_portable_);
  set([](settings::AppSettings& s) { s.audio_feedback_volume = 0.0f; });
  std::atomic<bool> finished{false};
  std::jthread t([&] {
    sounds.play_feedback_sound(fs::path(MURMEL_RESOURCES_DIR) / "marimba_start.wav");
    finished = true;
  });
  ASSERT_TRUE(player_->wait_for_plays(1));
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  // The flag is still false while the clock stands still, which shows that play_feedback_sound
  // returns only after the sound's duration.
  EXPECT_FALSE(finished.load());
  EXPECT_EQ(player_->plays().back().volume, 0.0f);
  clock_->advance(std::chrono::milliseconds(400));
  t.join();
  EXPECT_TRUE(finished.load());
}

// No custom file was ever written, so opening fails. play_feedback_sound reports this only as an
// error log line and returns normally.
TEST_F(FeedbackSoundsTest, AMissingCustomSoundIsLoggedAndNothingElse) {
  FeedbackSounds sounds(store_, paths_, player_, not_portable_);
  auto path = sounds.feedback_sound_path(SoundTheme::Custom, FeedbackSound::Start);
  ASSERT_TRUE(path.has_value());
  log::Capture capture;
  sounds.play_feedback_sound(*path);
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to play sound '" + path->string() + "': Failed to open sound file"));
  EXPECT_FALSE(sounds.custom_sound_exists("start"));
  EXPECT_FALSE(sounds.custom_sound_exists("stop"));
}

TEST_F(FeedbackSoundsTest, TheBackgroundPlayReturnsBeforeTheSoundEnds) {
  auto sounds = std::make_unique<FeedbackSounds>(store_, paths_, player_, not_portable_);
  sounds->play_feedback_sound_in_background(fs::path(MURMEL_RESOURCES_DIR) / "marimba_stop.wav");
  ASSERT_TRUE(player_->wait_for_plays(1));
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  // The call has already returned, yet the fake still counts one sound playing, so the play runs
  // on another thread.
  EXPECT_EQ(player_->playing(), 1);  // still sounding after the call returned
  // Advancing before destruction lets the background play finish, so the reset below can join its
  // thread.
  clock_->advance(std::chrono::milliseconds(400));
  sounds.reset();  // waits for the thread
  EXPECT_EQ(player_->playing(), 0);
  EXPECT_TRUE(player_->plays().back().ok);
}

}  // namespace
}  // namespace murmel
