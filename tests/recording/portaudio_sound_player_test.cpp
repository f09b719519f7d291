// The PortAudio player: WAV decoding in every common format, conversion to
// the stream's rate and channels, and playback through ALSA into the null
// sink of a private PulseAudio server.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/portaudio_sound_player.h"
#include "support/monitor_recording.h"
#include "support/pulse_test_server.h"

namespace murmel {
namespace {

namespace fs = std::filesystem;
using platform::linux_impl::convert_for_output;
using platform::linux_impl::decode_wav;
using platform::linux_impl::DecodedSound;
using platform::linux_impl::PortAudioSoundPlayer;
using test_support::MonitorRecording;

// A unique scratch directory for one test, removed with its contents when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    // `mkdtemp` replaces the trailing XXXXXX in place, so it needs the writable buffer that
    // `data()` gives, not a copy.
    std::string tmpl = (fs::temp_directory_path() / "murmel-player-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The `error_code` overload keeps cleanup from throwing out of a destructor.
    fs::remove_all(path, ec);
  }
};

// A 440 Hz sine at half scale, the same on every channel.
std::vector<float> sine(int rate, int channels, double seconds) {
  // Rounded frame count: for example, 0.25 s at 44100 Hz gives 11025 frames. The vector holds
  // frames × channels samples, interleaved, with frame f of channel c at index f*channels+c.
  const auto frames = static_cast<std::size_t>(std::lround(rate * seconds));
  std::vector<float> out(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    // One period lasts rate/440 frames, about 100.2 frames at 44100 Hz. The first sample is 0, and
    // the peak is 0.5.
    const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * f / rate));
    for (int c = 0; c < channels; ++c) out[f * channels + c] = v;
  }
  return out;
}

// Writes interleaved float samples as a WAV file in the given sample subtype. A failed ASSERT here
// returns only from this helper, not from the calling test.
void write_wav(const fs::path& path, int subtype, int rate, int channels, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  // The WAV container is ORed with the subtype, which selects the sample encoding the file stores.
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // `sf_writef_float` counts frames, not samples. For example, 24000 stereo samples are 12000
  // frames, and the return value must equal that count.
  ASSERT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels)),
            static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}

// One WAV sample encoding, with the decoding error it may introduce.
struct Format {
  const char* name;
  int subtype;
  float tolerance;  // largest decoding error expected against the source
};

// For 8-bit, 256 levels over [-1, 1] make one step 1/128, so 1/64 allows two steps. Float samples
// are stored exactly, so they must decode with no error.
constexpr Format kFormats[] = {
    {"8-bit PCM", SF_FORMAT_PCM_U8, 1.0f / 64},   {"16-bit PCM", SF_FORMAT_PCM_16, 1e-4f},
    {"24-bit PCM", SF_FORMAT_PCM_24, 1e-6f},      {"32-bit PCM", SF_FORMAT_PCM_32, 1e-6f},
    {"32-bit float", SF_FORMAT_FLOAT, 0.0f},
};
constexpr int kRates[] = {44100, 48000};
constexpr int kChannels[] = {1, 2};

// Covers 5 formats × 2 rates × 2 channel counts, 20 files in all. Each file overwrites the last
// one at the same path.
TEST(SoundDecoding, ReadsEveryFormatAtItsRateAndChannels) {
  TempDir dir;
  for (const auto& format : kFormats) {
    for (int rate : kRates) {
      for (int channels : kChannels) {
        SCOPED_TRACE(std::string(format.name) + " " + std::to_string(rate) + " Hz " + std::to_string(channels) + " ch");
        const auto source = sine(rate, channels, 0.25);
        const fs::path file = dir.path / "sound.wav";
        write_wav(file, format.subtype, rate, channels, source);

        auto sound = decode_wav(file);
        ASSERT_TRUE(sound.ok()) << sound.error();
        EXPECT_EQ(sound->sample_rate, static_cast<std::uint32_t>(rate));
        EXPECT_EQ(sound->channels, channels);
        // Decoding keeps the file's rate, channel count and interleaving, so sample i of the
        // decode lines up with sample i of the source.
        ASSERT_EQ(sound->samples.size(), source.size());
        float worst = 0;
        // Keeps the largest absolute per-sample difference over the whole file.
        for (std::size_t i = 0; i < source.size(); ++i) worst = std::max(worst, std::abs(sound->samples[i] - source[i]));
        EXPECT_LE(worst, format.tolerance);
      }
    }
  }
}

// A missing file and a text file both fail when opened. A readable file in another container opens
// but is refused afterwards with its own message. `rfind(prefix, 0) == 0` checks that the message
// starts with the prefix.
TEST(SoundDecoding, RefusesWhatIsNotAReadableWav) {
  TempDir dir;
  auto missing = decode_wav(dir.path / "missing.wav");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Failed to open sound file: ", 0), 0u) << missing.error();

  std::ofstream(dir.path / "text.wav") << "not a sound at all";
  auto text = decode_wav(dir.path / "text.wav");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().rfind("Failed to open sound file: ", 0), 0u) << text.error();

  // An AIFF file under a .wav name, so the extension alone cannot make it pass as WAV.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* aiff = sf_open((dir.path / "aiff.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(aiff, nullptr);
  short zero[16] = {};
  sf_write_short(aiff, zero, 16);
  sf_close(aiff);
  auto other = decode_wav(dir.path / "aiff.wav");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "Failed to decode sound file: not a WAV file");
}

// The output frame count must scale by to/from within 2 frames. For example, 0.5 s at 22050 Hz is
// 11025 frames, and 11025 × 48000 / 22050 = 24000. Equal rates must keep all 24000 frames.
TEST(SoundConversion, ChangesRateByTheRatioOfTheRates) {
  struct Case {
    std::uint32_t from, to;
  };
  for (auto c : {Case{44100, 48000}, Case{48000, 44100}, Case{22050, 48000}, Case{48000, 48000}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    DecodedSound sound{c.from, 1, sine(static_cast<int>(c.from), 1, 0.5)};
    auto out = convert_for_output(sound, c.to, 1, 1.0f);
    ASSERT_TRUE(out.ok()) << out.error();
    // The sound is mono, so output samples equal output frames and can be compared with the scaled
    // frame count directly.
    const double expected = sound.frames() * static_cast<double>(c.to) / c.from;
    EXPECT_NEAR(static_cast<double>(out->size()), expected, 2.0);
    // The tone survives: the loudest sample stays near half scale.
    float peak = 0;
    for (float v : *out) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
  }
}

// Every case keeps 48000 Hz in and out, so only channel mapping, gain and clipping affect the
// values. Stereo to mono takes the mean: (0.2 + 0.6) / 2 = 0.4 and (-0.4 + 0.8) / 2 = 0.2. Gain 2
// turns 0.6 into 1.2, which is clipped to 1.0, while -0.8 is kept. NaN or infinite volume acts as
// 1.0, and four channels repeat the stereo pair.
TEST(SoundConversion, MapsChannelsAppliesTheGainAndClips) {
  // Two frames of stereo: (0.2, 0.6), (-0.4, 0.8).
  DecodedSound stereo{48000, 2, {0.2f, 0.6f, -0.4f, 0.8f}};
  DecodedSound mono{48000, 1, {0.25f, -0.75f}};
  struct Case {
    const char* name;
    const DecodedSound* sound;
    std::uint16_t channels;
    float volume;
    std::vector<float> expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"stereo as it is", &stereo, 2, 1.0f, {0.2f, 0.6f, -0.4f, 0.8f}},
      {"stereo to mono: the mean", &stereo, 1, 1.0f, {0.4f, 0.2f}},
      {"mono to stereo: both channels", &mono, 2, 1.0f, {0.25f, 0.25f, -0.75f, -0.75f}},
      {"half volume halves", &mono, 1, 0.5f, {0.125f, -0.375f}},
      {"silence at zero", &mono, 1, 0.0f, {0.0f, 0.0f}},
      {"clipped after the gain", &stereo, 2, 2.0f, {0.4f, 1.0f, -0.8f, 1.0f}},
      {"not a number counts as 1.0", &mono, 1, nan, {0.25f, -0.75f}},
      {"infinity counts as 1.0", &mono, 1, inf, {0.25f, -0.75f}},
      {"stereo to four channels repeats", &stereo, 4, 1.0f, {0.2f, 0.6f, 0.2f, 0.6f, -0.4f, 0.8f, -0.4f, 0.8f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = convert_for_output(*c.sound, 48000, c.channels, c.volume);
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_EQ(out->size(), c.expected.size());
    // `EXPECT_FLOAT_EQ` tolerates a few units in the last place, which absorbs rounding in the
    // mean and the gain.
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ((*out)[i], c.expected[i]) << "at " << i;
  }
}

// Each test gets its own PulseAudio server with a null sink, and a PortAudio player created only
// after the server is up.
class SoundPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = test_support::PulseTestServer::start();
    ASSERT_TRUE(started.ok()) << started.error();
    // Moves the server out of the result, so the fixture owns it until the fixture is destroyed.
    server_ = std::move(started).value();
    player_ = std::make_unique<PortAudioSoundPlayer>();  // after the server: ALSA reads its config now
    ASSERT_TRUE(player_->available());
  }
  // Drops the player here, so it is gone before the server, which is released later with the
  // fixture.
  void TearDown() override { player_.reset(); }

  std::unique_ptr<test_support::PulseTestServer> server_;
  std::unique_ptr<PortAudioSoundPlayer> player_;
};

// What reaches the null sink lasts as long as the file: the file's rate and
// channels were converted, nothing was cut or stretched. One row per format,
// the rates and channel counts spread over them (a live play costs the
// null sink's two-second drain).
TEST_F(SoundPlaybackTest, PlaysEachFormatToTheNullSinkAtItsLength) {
  TempDir dir;
  constexpr double kSeconds = 0.3;
  struct Row {
    const Format* format;
    int rate;
    int channels;
  };
  // Every format appears once, and float appears twice, so both rates and both channel counts
  // occur for it. Each row costs a live play, which keeps the list short.
  const Row rows[] = {{&kFormats[0], 44100, 1}, {&kFormats[1], 48000, 2}, {&kFormats[2], 48000, 1},
                      {&kFormats[3], 44100, 2}, {&kFormats[4], 44100, 1}, {&kFormats[4], 48000, 2}};
  // The tone plays at half volume (peak 0.25); the time it spends above
  // the threshold, measured on the ideal signal at the monitor's rate.
  constexpr float kThreshold = 0.05f;
  // Expected loud time: the fraction of half-volume samples above 0.05, i.e. |sin| > 0.2. That
  // holds for about 1 - 2·asin(0.2)/π ≈ 0.872 of the time, or about 0.26 s of the 0.3 s tone.
  double expected = 0;
  for (float v : sine(MonitorRecording::kRate, 1, kSeconds)) expected += std::abs(v * 0.5f) > kThreshold;
  expected /= MonitorRecording::kRate;
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.format->name) + " " + std::to_string(row.rate) + " Hz " +
                 std::to_string(row.channels) + " ch");
    const fs::path file = dir.path / "sound.wav";
    // Leading silence: an idle null sink's monitor misses the first tens of
    // milliseconds after it wakes up.
    auto samples = std::vector<float>(static_cast<std::size_t>(row.rate * 0.15) * row.channels, 0.0f);
    const auto tone = sine(row.rate, row.channels, kSeconds);
    samples.insert(samples.end(), tone.begin(), tone.end());
    write_wav(file, row.format->subtype, row.rate, row.channels, samples);
    // Each row records into a new raw file, and playback starts only once the monitor is
    // recording, so the start of the tone is not lost.
    MonitorRecording monitor("null.monitor", dir.path / ("monitor" + std::to_string(n++) + ".raw"));
    ASSERT_TRUE(monitor.wait_recording(std::chrono::seconds(10)));
    // No device index means the default output, and volume 0.5 halves the 0.5 peak to 0.25.
    auto status = player_->play(file, std::nullopt, 0.5f);
    ASSERT_TRUE(status.ok()) << status.error() << "\n" << server_->server_log();
    auto heard = monitor.loud_seconds(kThreshold, 0.1, std::chrono::seconds(10));
    ASSERT_TRUE(heard.has_value()) << "nothing reached the null sink";
    // A heard duration within 10 ms of the ideal one shows the sound was neither cut nor stretched
    // by rate or channel conversion.
    EXPECT_NEAR(*heard, expected, 0.01);
  }
}

TEST_F(SoundPlaybackTest, ListsOutputDevicesAndPlaysOnOneByIndex) {
  auto devices = player_->output_devices();
  ASSERT_TRUE(devices.ok()) << devices.error();
  ASSERT_FALSE(devices->empty());
  const platform::OutputDevice* pulse = nullptr;
  // Every listed device must carry a readable name. The last one named "default" or "pulse" is
  // kept, and the pointer stays valid because `devices` lives to the end of the test.
  for (const auto& d : *devices) {
    ASSERT_TRUE(d.name.ok());
    if (*d.name == "default" || *d.name == "pulse") pulse = &d;
  }
  ASSERT_NE(pulse, nullptr) << "no ALSA default/pulse device listed";
  TempDir dir;
  write_wav(dir.path / "s.wav", SF_FORMAT_PCM_16, 44100, 1, sine(44100, 1, 0.1));
  // Plays by the listed index rather than by the default device.
  auto status = player_->play(dir.path / "s.wav", pulse->index, 1.0f);
  EXPECT_TRUE(status.ok()) << status.error();
}

TEST_F(SoundPlaybackTest, AMissingFileFailsWithTheFileError) {
  TempDir dir;
  // Playing a missing file surfaces the same open-error prefix as decoding it directly.
  auto status = player_->play(dir.path / "custom_start.wav", std::nullopt, 1.0f);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("Failed to open sound file: ", 0), 0u) << status.error();
}

}  // namespace
}  // namespace murmel
