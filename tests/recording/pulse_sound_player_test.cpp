// The libpulse player on a private PulseAudio server: the sinks by their
// descriptions, the feedback sound on the sink chosen by name in the
// settings, and the default sink when the chosen one is gone.
#include "platform/linux/pulse_sound_player.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "pipeline/feedback_sounds.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"
#include "support/monitor_recording.h"
#include "support/pulse_test_server.h"

namespace murmel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::linux_impl::PulseSoundPlayer;
using test_support::MonitorRecording;

// Both tests treat samples louder than this as sound, and require at least half of the tone's
// length to be heard.
constexpr float kThreshold = 0.05f;
constexpr double kToneSeconds = 0.3;

// 150 ms of silence (an idle null sink's monitor misses its first tens of
// milliseconds), then a 440 Hz sine at half scale.
void write_tone(const fs::path& path) {
  constexpr int kRate = 44100;
  // 44100 × 0.15 = 6615 zero samples come first, then 44100 × 0.3 = 13230 tone samples.
  std::vector<float> samples(static_cast<std::size_t>(kRate * 0.15), 0.0f);
  for (int i = 0; i < kRate * kToneSeconds; ++i) {
    samples.push_back(0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / kRate)));
  }
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // The file is mono, so the sample count is also the frame count that `sf_writef_float` expects.
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// Adds a second null sink, "desk", whose description is "Desk Speakers", beside the server's
// default null sink. The player is shared because the feedback sounds test hands it to
// `FeedbackSounds`.
class PulseSoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::PulseTestServer::start();
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server.value());
    auto loaded = server_->pactl({"load-module", "module-null-sink", "sink_name=desk",
                                  "sink_properties=\"device.description='Desk Speakers'\""});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    desk_module_ = *loaded;
    // `pactl` prints the module index with a trailing newline. Trimming it leaves an index that
    // unload-module accepts.
    while (!desk_module_.empty() && (desk_module_.back() == '\n' || desk_module_.back() == ' ')) {
      desk_module_.pop_back();
    }
    player_ = std::make_shared<PulseSoundPlayer>();
    ASSERT_TRUE(player_->available());
    write_tone(server_->root() / "tone.wav");
  }

  // Returns the listed sink names in order, using "(error)" for an entry whose name failed. On a
  // failed listing it records the failure and returns an empty list, so the comparison still runs.
  std::vector<std::string> names() {
    auto devices = player_->output_devices();
    EXPECT_TRUE(devices.ok()) << (devices.ok() ? "" : devices.error());
    std::vector<std::string> out;
    if (!devices.ok()) return out;
    for (const auto& d : *devices) out.push_back(d.name.ok() ? *d.name : "(error)");
    return out;
  }

  std::unique_ptr<test_support::PulseTestServer> server_;
  std::string desk_module_;
  std::shared_ptr<PulseSoundPlayer> player_;
};

TEST_F(PulseSoundPlayerTest, ListsTheSinksByDescriptionAsTheyAreNow) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Null Output", "Desk Speakers"}));
  // After the desk module is unloaded, a fresh listing must drop it at once.
  ASSERT_TRUE(server_->pactl({"unload-module", desk_module_}).ok());
  EXPECT_EQ(names(), (std::vector<std::string>{"Null Output"}));
}

// The user chose "Desk Speakers" for the feedback sounds: the sound reaches
// that sink and not the default one.
TEST_F(PulseSoundPlayerTest, TheFeedbackSoundPlaysOnTheSinkChosenByName) {
  // Settings stored on disk choose the sink by its description and set full feedback volume, so
  // the only routing input is the selected name.
  platform::fake::TempPaths paths(fs::path(MURMEL_RESOURCES_DIR));
  auto store = platform::JsonFileStore::open(paths.root() / "settings_store.json");
  settings::update_settings(*store, [](settings::AppSettings& s) {
    s.selected_output_device = "Desk Speakers";
    s.audio_feedback_volume = 1.0f;
  });
  platform::PortableDataDir not_portable;
  pipeline::FeedbackSounds sounds(store, paths, player_, not_portable);

  MonitorRecording desk("desk.monitor", server_->root() / "desk.raw");
  MonitorRecording fallback("null.monitor", server_->root() / "null.raw");
  // Both monitors must be recording before playback, so the check on the default sink is
  // meaningful.
  ASSERT_TRUE(desk.wait_recording(10s));
  ASSERT_TRUE(fallback.wait_recording(10s));
  auto played = sounds.play_sound_file(server_->root() / "tone.wav");
  ASSERT_TRUE(played.ok()) << played.error();

  auto heard = desk.loud_seconds(kThreshold, 0.1, 10s);
  ASSERT_TRUE(heard.has_value()) << "nothing reached the chosen sink";
  EXPECT_GT(*heard, kToneSeconds * 0.5);
  // The default sink must show no loud time at all, or the sound went to both sinks.
  EXPECT_EQ(fallback.loud_seconds_now(kThreshold), 0.0) << "the default sink played it too";
}

// A sink listed, then unplugged before the sound: the default sink plays it.
TEST_F(PulseSoundPlayerTest, ASinkGoneSinceItWasListedGivesWayToTheDefault) {
  auto devices = player_->output_devices();
  ASSERT_TRUE(devices.ok()) << devices.error();
  // Index 1 is the desk sink in the listing order shown in the first test. Its index is kept from
  // before the unload, so the play uses a stale index.
  ASSERT_EQ(devices->size(), 2u);
  const std::size_t desk_index = (*devices)[1].index;
  ASSERT_TRUE(server_->pactl({"unload-module", desk_module_}).ok());

  MonitorRecording fallback("null.monitor", server_->root() / "null.raw");
  ASSERT_TRUE(fallback.wait_recording(10s));
  // Playing on a vanished index must still succeed, falling back to the default sink.
  auto played = player_->play(server_->root() / "tone.wav", desk_index, 1.0f);
  ASSERT_TRUE(played.ok()) << played.error();
  auto heard = fallback.loud_seconds(kThreshold, 0.1, 10s);
  ASSERT_TRUE(heard.has_value()) << "nothing reached the default sink";
  EXPECT_GT(*heard, kToneSeconds * 0.5);
}

TEST(PulseSoundPlayerNoServer, FailsWithinTheTimeout) {
  // An address with no server behind it and a 500 ms limit, so each call must give up quickly.
  PulseSoundPlayer player("unix:/nonexistent/murmel/native", 500ms);
  EXPECT_FALSE(player.available());
  EXPECT_FALSE(player.output_devices().ok());
  auto played = player.play(fs::path(MURMEL_RESOURCES_DIR) / "marimba_start.wav", std::nullopt, 1.0f);
  ASSERT_FALSE(played.ok());
  // The message only has to contain this text, since the connection error detail may follow it.
  EXPECT_NE(played.error().find("Failed to connect to the sound server"), std::string::npos) << played.error();
}

}  // namespace
}  // namespace murmel
