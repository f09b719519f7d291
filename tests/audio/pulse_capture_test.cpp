// The libpulse host on a private PulseAudio server with two pipe sources:
// the lists a user chooses from, capture from the chosen source, and the
// fall-back when that source is gone.
#include "platform/linux/pulse_audio_host.h"
#include "platform/linux/audio_backend.h"
#include "platform/linux/portaudio_host.h"
#include "platform/linux/portaudio_sound_player.h"
#include "platform/linux/pulse_sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>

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
using test_support::PulseTestServer;

// Scales by 32767 and truncates toward zero, which is enough for the ±0.5 tones used here.
std::vector<std::int16_t> pcm_of(const std::vector<float>& samples) {
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(),
                 [](float x) { return static_cast<std::int16_t>(x * 32767); });
  return pcm;
}

std::vector<std::int16_t> silence(double seconds) {
  return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 16000), 0);
}

// The private server already has a source listed as "Microphone". SetUp adds a second pipe source
// named "headset", described as "USB Headset", before the host is created.
class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = PulseTestServer::start();
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server.value());
    ASSERT_TRUE(server_->add_microphone("headset", "USB Headset").ok());
    host_ = std::make_shared<platform::linux_impl::PulseAudioHost>();
    ASSERT_TRUE(host_->available());
  }
  void TearDown() override {
    host_.reset();
    server_.reset();
  }

  // Names and default marks as the settings window shows them.
  std::vector<std::pair<std::string, bool>> listed() {
    auto devices = list_input_devices(*host_);
    EXPECT_TRUE(devices.ok()) << (devices.ok() ? "" : devices.error());
    std::vector<std::pair<std::string, bool>> out;
    if (!devices.ok()) return out;
    for (std::size_t i = 0; i < devices->size(); ++i) {
      EXPECT_EQ((*devices)[i].index, std::to_string(i));
      out.emplace_back((*devices)[i].name, (*devices)[i].is_default);
    }
    return out;
  }

  // Returns the first listed device whose description matches, and a null ref if listing fails or
  // nothing matches.
  platform::DeviceRef device_named(const std::string& name) {
    auto devices = list_input_devices(*host_);
    if (!devices.ok()) return nullptr;
    for (auto& d : *devices) {
      if (d.name == name) return d.device;
    }
    return nullptr;
  }

  std::unique_ptr<PulseTestServer> server_;
  std::shared_ptr<platform::linux_impl::PulseAudioHost> host_;
};

using Listing = std::vector<std::pair<std::string, bool>>;

// Sources by description, the default marked, the output's monitor left
// out; every list is read anew, so a default changed or a source plugged in
// or out while the host lives shows in the next one.
TEST_F(PulseCapture, ListsTheServersSourcesAsTheyAreNow) {
  // Sources appear in server order under their descriptions. The output monitor is absent and the
  // default is marked.
  EXPECT_EQ(listed(), (Listing{{"Microphone", true}, {"USB Headset", false}}));

  ASSERT_TRUE(server_->pactl({"set-default-source", "headset"}).ok());
  EXPECT_EQ(listed(), (Listing{{"Microphone", false}, {"USB Headset", true}}));

  // A newly added source appears at the end of the list.
  ASSERT_TRUE(server_->add_microphone("laptop", "Laptop Microphone").ok());
  EXPECT_EQ(listed(), (Listing{{"Microphone", false}, {"USB Headset", true}, {"Laptop Microphone", false}}));

  ASSERT_TRUE(server_->remove_microphone("headset").ok());
  // The removed source is gone from the next list, and the other two keep their order.
  auto after = listed();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, "Microphone");
  EXPECT_EQ(after[1].first, "Laptop Microphone");
}

// The ranking picks F32 even though the source's own default format is I16.
TEST_F(PulseCapture, OffersSixteenKilohertzFloatMono) {
  auto device = device_named("USB Headset");
  ASSERT_TRUE(device);
  auto config = choose_stream_config(*device);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(*config, (platform::StreamConfig{1, 16000, platform::SampleFormat::F32}));
  auto def = device->default_input_config();
  ASSERT_TRUE(def.ok());
  EXPECT_EQ(*def, (platform::StreamConfig{1, 16000, platform::SampleFormat::I16})) << "the pipe source's own format";
}

// The second source speaks while the default one stays silent: the
// recording holds the speech, so it came from the chosen source.
TEST_F(PulseCapture, CapturesTheSpeechOfTheChosenSource) {
  // The speech goes only to the "headset" FIFO, and the default source gets nothing.
  auto speech = test_support::make_portuguese_speech("Paciente com febre há dois dias e tosse seca.", 16000,
                                                     server_->root() / "speech");
  ASSERT_TRUE(speech.ok()) << speech.error();
  const double seconds = static_cast<double>(speech->size()) / 16000.0;
  auto headset = device_named("USB Headset");
  ASSERT_TRUE(headset);

  auto vad = SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
  ASSERT_TRUE(vad.ok()) << vad.error();
  AudioRecorder recorder(host_);
  recorder.with_vad(std::make_unique<SmoothedVad>(std::move(vad.value()), 15, 15, 2));
  ASSERT_TRUE(recorder.open(headset).ok());
  ASSERT_TRUE(recorder.start().ok());
  server_->write_pcm(silence(1.0), "headset");
  server_->write_pcm(*speech, "headset");
  server_->write_pcm(silence(1.5), "headset");
  ASSERT_TRUE(server_->wait_written(30s, "headset"));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  recorder.close();

  const double kept = static_cast<double>(recording->size()) / 16000.0;
  EXPECT_GT(kept, seconds * 0.6) << "the utterance is kept";
  EXPECT_LT(kept, seconds + 1.0) << "the pauses around it are not";
  EXPECT_GT(testing::rms(*recording), 0.02);
}

// A source chosen from a list and unplugged before the opening: the stream
// opens on the default source, and records what it hears.
TEST_F(PulseCapture, ASourceGoneBeforeTheOpeningFallsBackToTheDefault) {
  // The device ref is taken from a listing before the source is removed, so opening it refers to a
  // source that no longer exists.
  auto headset = device_named("USB Headset");
  ASSERT_TRUE(headset);
  ASSERT_TRUE(server_->remove_microphone("headset").ok());

  AudioRecorder recorder(host_);
  ASSERT_TRUE(recorder.open(headset).ok());
  ASSERT_TRUE(recorder.start().ok());
  // With no source name given, the tone goes to the default source, the one the fallback should be
  // hearing.
  server_->write_pcm(pcm_of(testing::tone(1000, 16000, 16000, 0.5f)));
  server_->write_pcm(silence(0.3));
  ASSERT_TRUE(server_->wait_written(10s));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  recorder.close();
  ASSERT_GT(recording->size(), 12000u);
  std::size_t best = 0;
  double best_rms = 0;
  // Uses half-second windows, since the recording need only exceed 12000 samples.
  for (std::size_t i = 0; i + 8000 <= recording->size(); i += 480) {
    double r = testing::rms(std::span(*recording).subspan(i, 8000));
    if (r > best_rms) best_rms = r, best = i;
  }
  EXPECT_NEAR(testing::peak_frequency(std::span(*recording).subspan(best, 8000), 16000), 1000.0, 10.0);
  EXPECT_GT(best_rms, 0.2);
}

// With no address, the backend reaches the running test server, so both host and player are the
// libpulse ones. An address with nothing behind it makes it fall back to the PortAudio host and
// player, with sound_server false.
TEST_F(PulseCapture, TheBackendIsTheSoundServerWhenOneAnswersAndAlsaOtherwise) {
  auto server = platform::linux_impl::make_audio_backend();
  EXPECT_TRUE(server.sound_server);
  EXPECT_NE(dynamic_cast<platform::linux_impl::PulseAudioHost*>(server.host.get()), nullptr);
  EXPECT_NE(dynamic_cast<platform::linux_impl::PulseSoundPlayer*>(server.player.get()), nullptr);

  auto alsa = platform::linux_impl::make_audio_backend("unix:/nonexistent/murmel/native");
  EXPECT_FALSE(alsa.sound_server);
  EXPECT_NE(dynamic_cast<platform::linux_impl::PortAudioHost*>(alsa.host.get()), nullptr);
  EXPECT_NE(dynamic_cast<platform::linux_impl::PortAudioSoundPlayer*>(alsa.player.get()), nullptr);
}

// With no server at the address, the host reports itself unavailable and has no default device.
// Listing fails within the 500 ms timeout, with the connect failure in its message.
TEST(PulseCaptureNoServer, ListingFailsWithinTheTimeout) {
  platform::linux_impl::PulseAudioHost host("unix:/nonexistent/murmel/native", 500ms);
  EXPECT_FALSE(host.available());
  EXPECT_FALSE(host.default_input_device().has_value());
  auto devices = list_input_devices(host);
  ASSERT_FALSE(devices.ok());
  EXPECT_NE(devices.error().find("Failed to connect to the sound server"), std::string::npos) << devices.error();
}

}  // namespace
}  // namespace murmel::audio
