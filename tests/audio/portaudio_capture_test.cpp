// The PortAudio host on the real stack: PortAudio → ALSA → PulseAudio, with a
// private server whose virtual microphone is fed from a FIFO.
#include "platform/linux/portaudio_host.h"
#include "platform/linux/portaudio_sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sndfile.h>

#include "audio/audio_recorder.h"
#include "audio/input_stream.h"
#include "audio/silero_vad.h"
#include "audio/smoothed_vad.h"
#include "signal_helpers.h"
#include "support/pulse_test_server.h"
#include "support/speech_maker.h"

namespace murmel::audio {
namespace {

using namespace std::chrono_literals;

// Each test gets its own private sound server, and the PortAudio host is created only once that
// server is up. TearDown resets the host before the server, so the host shuts down while its
// server still runs.
class PortAudioCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::PulseTestServer::start();
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server.value());
    host_ = std::make_shared<platform::linux_impl::PortAudioHost>();
    ASSERT_TRUE(host_->available()) << host_->init_error();
  }
  void TearDown() override {
    host_.reset();
    server_.reset();
  }

  // Zeros at 16000 samples per second, in the 16-bit form the server's FIFO takes.
  std::vector<std::int16_t> silence(double seconds) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 16000), 0);
  }

  std::unique_ptr<test_support::PulseTestServer> server_;
  std::shared_ptr<platform::linux_impl::PortAudioHost> host_;
};

// Indices are decimal strings counting from 0, and every listed device captures. The default
// device, through the ranking, gives 16 kHz F32.
TEST_F(PortAudioCapture, ListsTheCaptureDevicesWithADefault) {
  auto devices = list_input_devices(*host_);
  ASSERT_TRUE(devices.ok()) << devices.error();
  ASSERT_FALSE(devices->empty());
  EXPECT_TRUE(std::any_of(devices->begin(), devices->end(), [](const AudioDevice& d) { return d.is_default; }));
  for (std::size_t i = 0; i < devices->size(); ++i) {
    EXPECT_EQ((*devices)[i].index, std::to_string(i));
    EXPECT_TRUE((*devices)[i].device->captures());
  }
  auto def = host_->default_input_device();
  ASSERT_TRUE(def);
  auto config = choose_stream_config(**def);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->sample_rate, 16000u) << "the PulseAudio device offers 16 kHz";
  EXPECT_EQ(config->format, platform::SampleFormat::F32);
}

TEST_F(PortAudioCapture, RecordsAToneThroughTheWholeStack) {
  AudioRecorder recorder(host_);
  ASSERT_TRUE(recorder.open().ok());
  ASSERT_TRUE(recorder.start().ok());
  // One second of a 1000 Hz tone at amplitude 0.5, scaled by 32767 into 16-bit PCM.
  auto tone = testing::tone(1000, 16000, 16000, 0.5f);
  std::vector<std::int16_t> pcm(tone.size());
  std::transform(tone.begin(), tone.end(), pcm.begin(), [](float x) { return static_cast<std::int16_t>(x * 32767); });
  server_->write_pcm(pcm);
  ASSERT_TRUE(server_->wait_written(10s));
  // The trailing 0.3 s of silence gives the tone's last samples time to reach the recorder before
  // stop is called.
  server_->write_pcm(silence(0.3));
  ASSERT_TRUE(server_->wait_written(10s));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  recorder.close();
  ASSERT_GT(recording->size(), 16000u);
  // The loudest second of the recording is the tone.
  std::size_t best = 0;
  double best_rms = 0;
  // Slides a one-second window in 480-sample steps and keeps the start of the window with the
  // highest RMS.
  for (std::size_t i = 0; i + 16000 <= recording->size(); i += 480) {
    double r = testing::rms(std::span(*recording).subspan(i, 16000));
    if (r > best_rms) best_rms = r, best = i;
  }
  // Starting 2000 samples in and taking 12000 keeps the measurement inside the tone, away from its
  // edges. A sine of amplitude 0.5 has RMS 0.5 / √2 ≈ 0.354.
  auto loudest = std::span(*recording).subspan(best + 2000, 12000);
  EXPECT_NEAR(testing::peak_frequency(loudest, 16000), 1000.0, 10.0);
  EXPECT_NEAR(testing::rms(loudest), 0.5 / std::sqrt(2.0), 0.05);
}

// The utterance is fed between 1.0 s and 1.5 s of silence, 2.5 s in all. The recording must keep
// over 60 % of the speech's length yet stay under speech plus 1 s, so most of that silence is
// dropped by the detector.
TEST_F(PortAudioCapture, CapturesSpokenPortugueseThroughTheRecorderAndDetector) {
  auto speech = test_support::make_portuguese_speech("Pressão arterial doze por oito, frequência cardíaca setenta.",
                                                     16000, server_->root() / "speech");
  ASSERT_TRUE(speech.ok()) << speech.error();
  const double seconds = static_cast<double>(speech->size()) / 16000.0;

  auto vad = SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
  ASSERT_TRUE(vad.ok()) << vad.error();
  AudioRecorder recorder(host_);
  recorder.with_vad(std::make_unique<SmoothedVad>(std::move(vad.value()), 15, 15, 2));
  ASSERT_TRUE(recorder.open().ok());
  ASSERT_TRUE(recorder.start().ok());
  server_->write_pcm(silence(1.0));
  server_->write_pcm(speech.value());
  server_->write_pcm(silence(1.5));
  ASSERT_TRUE(server_->wait_written(30s));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  recorder.close();

  const double kept = static_cast<double>(recording->size()) / 16000.0;
  EXPECT_GT(kept, seconds * 0.6) << "the utterance is kept";
  EXPECT_LT(kept, seconds + 1.0) << "the pauses around it are not";
  EXPECT_GT(testing::rms(*recording), 0.02);
}

// The common case of a stop sound that starts while the capture stream
// closes: the player and the capture host call PortAudio from two threads
// at once, which must neither crash nor fail either side.
TEST_F(PortAudioCapture, CaptureStreamsAndSoundsFromTwoThreadsAtOnce) {
  // Writes a 44.1 kHz mono 16-bit WAV holding 2205 frames, 50 ms, of an 880 Hz click at 0.3.
  const auto wav = server_->root() / "click.wav";
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    auto click = testing::tone(880, 44100, 2205, 0.3f);
    sf_writef_float(file, click.data(), static_cast<sf_count_t>(click.size()));
    sf_close(file);
  }
  platform::linux_impl::PortAudioSoundPlayer player;
  ASSERT_TRUE(player.available());
  auto device = host_->default_input_device();
  ASSERT_TRUE(device);
  auto config = choose_stream_config(**device);
  ASSERT_TRUE(config.ok()) << config.error();

  std::atomic<int> capture_failures{0};
  std::atomic<int> play_failures{0};
  std::atomic<bool> capturing{true};
  // Plays the click again and again on a second thread for as long as capture streams are being
  // opened and closed, counting each failed play.
  std::jthread sounds([&] {
    while (capturing) {
      if (!player.play(wav, std::nullopt, 0.5f).ok()) ++play_failures;
    }
  });
  // Twelve capture streams are built and started in turn. Each waits up to about 2 s for its first
  // samples, then is destroyed at the end of the iteration while data is still arriving.
  for (int i = 0; i < 12; ++i) {
    std::atomic<std::size_t> samples{0};
    auto stream = host_->build_input_stream(*device, *config, [&](const void*, std::size_t n) { samples += n; },
                                            [](std::string_view) {});
    if (!stream.ok() || !stream.value()->play().ok()) {
      ++capture_failures;
      continue;
    }
    // Close while data flows, as the recorder does.
    for (int wait = 0; wait < 2000 && samples == 0; ++wait) std::this_thread::sleep_for(1ms);
  }
  // The sound thread is stopped only after all twelve streams, so every close overlapped with
  // playback.
  capturing = false;
  sounds.join();
  EXPECT_EQ(capture_failures.load(), 0);
  EXPECT_EQ(play_failures.load(), 0);
}

}  // namespace
}  // namespace murmel::audio
