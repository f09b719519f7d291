// The recording manager on the fake audio host (real recorder, real Silero
// detector), the fake mute and the real feedback sounds over the fake player,
// with a manual clock for the sounds, the start delay and the extra buffer.
#include "audio/manager/audio_recording_manager.h"
#include "audio/manager/duration_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "pipeline/feedback_sounds.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"
#include "support/speech_maker.h"
#include "util/log.h"

namespace murmel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using audio::AudioRecordingManager;
using audio::MicrophoneMode;
using platform::fake::FakeDeviceSpec;
using platform::fake::FakeMicrophone;

// Every fake sound lasts this long on the manual clock, so one advance of kSound ends a sound that
// has just started.
constexpr auto kSound = 400ms;  // the fake player's length of every sound

// Waits (real time, bounded) for a condition another thread brings about.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s) {
  // The same polling as the pipeline fixture's helper, but with a 5s default timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A 16kHz mono device. With no signal given, it delivers an empty signal, which the tests use as a
// quiet microphone.
FakeDeviceSpec microphone(std::string name, std::vector<float> signal = {}) {
  FakeDeviceSpec device_spec;
  device_spec.name = std::move(name);
  device_spec.ranges = platform::fake::ranges_at(16000, 1);
  device_spec.signal.interleaved = std::move(signal);
  device_spec.speed = 4.0;  // a quick microphone keeps the tests short
  return device_spec;
}

class RecordingManagerTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared below, which puts each dependency
  // first: the clock before the player, and the store and player before the feedback sounds.
  RecordingManagerTest()
      : paths_(fs::path(MURMEL_RESOURCES_DIR)),
        clock_(std::make_shared<util::ManualClock>()),
        host_(std::make_shared<platform::fake::FakeAudioHost>()),
        events_(std::make_shared<platform::fake::RecordingEvents>()),
        mute_(std::make_shared<platform::fake::FakeSystemMute>()),
        player_(std::make_shared<platform::fake::FakeSoundPlayer>(clock_, kSound)),
        store_(platform::JsonFileStore::open(paths_.root() / "settings_store.json")),
        feedback_(std::make_shared<pipeline::FeedbackSounds>(store_, paths_, player_, portable_)) {}

  ~RecordingManagerTest() override {
    // Let any sound still playing end so that the manager can join its threads.
    if (player_->playing() > 0) clock_->advance(kSound);
  }

  // Builds a fresh manager over the same fakes and store, each time reading host_ as it is then.
  // paths replaces the resource folder. wrap, when set, receives the real recorder and returns the
  // one the manager uses.
  std::unique_ptr<AudioRecordingManager> make(const platform::Paths* paths = nullptr,
                                              decltype(audio::RecordingManagerServices::wrap_recorder) wrap = {}) {
    audio::RecordingManagerServices services;
    services.settings = store_;
    services.paths = paths ? paths : &paths_;
    services.audio_host = host_;
    services.events = events_;
    services.mute = mute_;
    services.feedback = feedback_;
    services.clock = clock_;
    services.wrap_recorder = std::move(wrap);
    return std::make_unique<AudioRecordingManager>(std::move(services));
  }

  void set(const std::function<void(settings::AppSettings&)>& change) { settings::update_settings(*store_, change); }

  // Turns feedback sounds and muting on. always_on decides the mode of a manager made after this
  // call.
  void dictation_settings(bool always_on) {
    set([&](settings::AppSettings& s) {
      s.always_on_microphone = always_on;
      s.audio_feedback = true;
      s.mute_while_recording = true;
    });
  }

  // Lets the start sound that is playing end.
  void finish_sound() {
    // Requires exactly one sound playing and one clock waiter before advancing, so the advance
    // ends that sound's wait and no other.
    ASSERT_TRUE(eventually([&] { return player_->playing() == 1; }));
    ASSERT_TRUE(clock_->wait_for_waiters(1));
    clock_->advance(kSound);
    ASSERT_TRUE(eventually([&] { return player_->playing() == 0; }));
  }

  // On failure this records a test failure and returns an empty signal.
  std::vector<float> speech() {
    auto made = test_support::make_portuguese_speech_float("O paciente apresenta dor torácica há três dias.", 16000,
                                                           paths_.root());
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    return made.ok() ? std::move(made).value() : std::vector<float>{};
  }

  // Counts only mute calls, not unmute calls.
  int mute_calls() const {
    int n = 0;
    for (const auto& c : mute_->calls()) n += c.call == platform::fake::FakeSystemMute::Call::Mute;
    return n;
  }

  platform::fake::TempPaths paths_;
  platform::PortableDataDir portable_;
  std::shared_ptr<util::ManualClock> clock_;
  std::shared_ptr<platform::fake::FakeAudioHost> host_;
  std::shared_ptr<platform::fake::RecordingEvents> events_;
  std::shared_ptr<platform::fake::FakeSystemMute> mute_;
  std::shared_ptr<platform::fake::FakeSoundPlayer> player_;
  std::shared_ptr<platform::Store> store_;
  std::shared_ptr<pipeline::FeedbackSounds> feedback_;
};

// Cases: 0 samples stay 0. 1 and 15,999 samples grow to 20,000, with the padding filled with
// zeros. 16,000 samples, one second at 16kHz, and anything longer are left as they are.
TEST(RecordingPadding, PadsOnlyRecordingsShorterThanOneSecond) {
  struct Case {
    std::size_t in, out;
  };
  for (auto c : {Case{0, 0}, Case{1, 20'000}, Case{15'999, 20'000}, Case{16'000, 16'000}, Case{20'001, 20'001}}) {
    std::vector<float> samples(c.in, 0.5f);
    audio::pad_short_recording(samples);
    ASSERT_EQ(samples.size(), c.out) << c.in << " samples";
    // The original samples must keep their 0.5 values, and every padded sample must be zero.
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], i < c.in ? 0.5f : 0.0f) << "at " << i << " of " << c.in;
    }
  }
}

// Cases: 1,000ns prints as 1µs. 35,213,600ns prints as 35.2136ms, with trailing zeros dropped.
// 2,000,000,001ns keeps all nine decimals as 2.000000001s.
TEST(DurationText, LargestUnitWithANonZeroIntegerPartExactToTheNanosecond) {
  using std::chrono::nanoseconds;
  struct Case {
    long long ns;
    const char* text;
  };
  const Case cases[] = {{0, "0ns"},          {812, "812ns"},          {1'000, "1µs"},      {12'300, "12.3µs"},
                        {35'213'600, "35.2136ms"}, {1'500'000'000, "1.5s"}, {2'000'000'001, "2.000000001s"}};
  for (const auto& c : cases) EXPECT_EQ(audio::duration_text(nanoseconds(c.ns)), c.text) << c.ns;
}

// Always-on opens the stream at construction. The start sound plays while recording, and the mute
// comes only once the sound's clock wait ends.
TEST_F(RecordingManagerTest, AlwaysOnPlaysTheSoundWhileRecordingAndMutesAfterIt) {
  host_->add_device(microphone("Mic"));
  dictation_settings(true);
  auto manager = make();
  ASSERT_TRUE(manager->is_stream_open());

  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  EXPECT_TRUE(manager->is_recording());
  ASSERT_TRUE(player_->wait_for_plays(1));
  EXPECT_EQ(player_->plays()[0].file, fs::path(MURMEL_RESOURCES_DIR) / "marimba_start.wav");
  // The one waiter is the sound's wait. Until it is advanced, no mute may have happened.
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  EXPECT_EQ(mute_calls(), 0) << "muted before the sound ended";

  clock_->advance(kSound);
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));
  EXPECT_TRUE(mute_->is_muted("speakers"));

  manager->remove_mute();  // the dictation stop unmutes first
  EXPECT_FALSE(mute_->is_muted("speakers"));
  EXPECT_FALSE(manager->did_mute());
  // The stop happens after the unmute and leaves the always-on stream open.
  auto samples = manager->stop_recording("transcribe");
  ASSERT_TRUE(samples.has_value());
  EXPECT_TRUE(manager->is_stream_open()) << "always-on keeps the stream";
  EXPECT_FALSE(manager->is_recording());
}

// On-demand opens the stream during the start, waits 100ms on the clock, plays the sound, and
// mutes only after the sound.
TEST_F(RecordingManagerTest, OnDemandOpensFirstThenWaits100msThenSoundThenMute) {
  host_->add_device(microphone("Mic"));
  dictation_settings(false);
  auto manager = make();
  EXPECT_FALSE(manager->is_stream_open());
  const auto t0 = clock_->now();

  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  EXPECT_TRUE(manager->is_stream_open());
  EXPECT_TRUE(manager->is_recording());
  // The waiter is the 100ms delay, so no sound may have begun yet.
  ASSERT_TRUE(clock_->wait_for_waiters(1));  // the delay
  EXPECT_TRUE(player_->plays().empty());
  clock_->advance(100ms);
  ASSERT_TRUE(player_->wait_for_plays(1));
  // On the manual clock the sound begins exactly 100ms after the start.
  EXPECT_EQ(player_->plays()[0].began - t0, 100ms);
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  EXPECT_EQ(mute_calls(), 0);
  clock_->advance(kSound);
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));

  auto samples = manager->stop_recording("transcribe");
  ASSERT_TRUE(samples.has_value());
  EXPECT_FALSE(manager->is_stream_open());
  EXPECT_FALSE(mute_->is_muted("speakers")) << "closing the stream lifts the mute";
}

// Only always-on is set here, and feedback and mute keep their defaults. Even a direct
// apply_mute() then mutes nothing.
TEST_F(RecordingManagerTest, NoSoundOrMuteWhenTheSettingsAreOff) {
  host_->add_device(microphone("Mic"));
  set([](settings::AppSettings& s) { s.always_on_microphone = true; });
  auto manager = make();
  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  manager->apply_mute();
  ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
  // Dropping the manager joins its start work, so a sound or mute that was still pending would
  // show up below.
  manager.reset();  // joins the start sequence
  EXPECT_TRUE(player_->plays().empty());
  EXPECT_EQ(mute_calls(), 0);
}

// The mute belongs to its recording: one that ended, or was cancelled,
// while the start sound played is not muted after the fact.
TEST_F(RecordingManagerTest, ARecordingThatEndedDuringTheSoundIsNotMuted) {
  // For both a stop and a cancel made while the start sound plays, the sound's end must not mute.
  host_->add_device(microphone("Mic"));
  dictation_settings(true);
  auto manager = make();
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "stopped");
    ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
    ASSERT_TRUE(eventually([&] { return player_->playing() == 1; }));
    if (cancel) {
      manager->cancel_recording();
    } else {
      ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
    }
    finish_sound();
  }
  manager.reset();  // joins the start sequences
  EXPECT_EQ(mute_calls(), 0);
  EXPECT_FALSE(mute_->is_muted("speakers"));
}

// On-demand adds the 100ms clock delay before the sound. After a cancel the mute is lifted in both
// modes, but only always-on keeps the stream.
TEST_F(RecordingManagerTest, CancellingDiscardsTheRecordingAndLiftsTheMuteInBothModes) {
  host_->add_device(microphone("Mic"));
  for (bool always_on : {true, false}) {
    SCOPED_TRACE(always_on ? "always-on" : "on-demand");
    dictation_settings(always_on);
    auto manager = make();
    ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
    if (!always_on) {
      ASSERT_TRUE(clock_->wait_for_waiters(1));
      clock_->advance(100ms);
    }
    finish_sound();
    ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));

    manager->cancel_recording();
    EXPECT_FALSE(manager->is_recording());
    EXPECT_FALSE(manager->did_mute());
    EXPECT_FALSE(mute_->is_muted("speakers"));
    EXPECT_EQ(manager->is_stream_open(), always_on);
    // After the cancel, a stop finds no recording, and a second cancel is a no-op.
    EXPECT_FALSE(manager->stop_recording("transcribe").has_value()) << "nothing left to stop";
    manager->cancel_recording();  // idle: nothing happens
  }
}

// The device fails to build its stream. The start returns the chained error, logs it, stays idle
// with no stream, and never reaches the sound or the mute.
TEST_F(RecordingManagerTest, AFailedOnDemandStartReturnsTheStreamErrorAndPlaysNothing) {
  auto device_spec = microphone("Broken");
  device_spec.build_error = "device busy";
  host_->add_device(device_spec);
  dictation_settings(false);
  auto manager = make();
  log::Capture capture;

  auto status = manager->start_recording_with_feedback("transcribe");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to open recorder: Failed to build input stream: device busy");
  EXPECT_TRUE(capture.contains(spdlog::level::err,
                               "Failed to open microphone stream: Failed to open recorder: Failed to build input stream"));
  EXPECT_FALSE(manager->is_recording());
  EXPECT_FALSE(manager->is_stream_open());
  manager.reset();
  EXPECT_TRUE(player_->plays().empty());
  EXPECT_EQ(mute_calls(), 0);
}

// The real recorder behind one whose start fails while told to, as a
// recorder whose worker has ended does.
class RefusingStart final : public audio::Recorder {
 public:
  // Forwards open, stop and close to the real recorder. start() fails while the shared flag is
  // true, and the test can clear the flag later.
  RefusingStart(std::unique_ptr<audio::AudioRecorder> real, std::shared_ptr<std::atomic<bool>> refuse)
      : real_(std::move(real)), refuse_(std::move(refuse)) {}
  util::Status open(std::optional<platform::DeviceRef> device) override { return real_->open(std::move(device)); }
  util::Status start() override {
    if (refuse_->load()) return util::fail("sending on a closed channel");
    return real_->start();
  }
  util::Result<std::vector<float>> stop() override { return real_->stop(); }
  util::Status close() override { return real_->close(); }

 private:
  std::unique_ptr<audio::AudioRecorder> real_;
  std::shared_ptr<std::atomic<bool>> refuse_;
};

// The open succeeds and then start is refused. The manager reports "Recorder not available"
// instead of the recorder's own text, and closes the stream it had just opened.
TEST_F(RecordingManagerTest, AnOnDemandStartWhoseRecorderCannotStartClosesTheMicrophoneItOpened) {
  auto mic = host_->add_device(microphone("Mic"));
  dictation_settings(false);
  auto refuse = std::make_shared<std::atomic<bool>>(true);
  auto manager = make(nullptr, [refuse](std::unique_ptr<audio::AudioRecorder> real) {
    return std::make_unique<RefusingStart>(std::move(real), refuse);
  });

  auto status = manager->start_recording_with_feedback("transcribe");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Recorder not available");
  EXPECT_FALSE(manager->is_recording());
  // One stream was built but none is left open.
  EXPECT_EQ(mic->streams_built(), 1) << "the start opened the microphone";
  EXPECT_EQ(mic->open_streams(), 0);
  EXPECT_FALSE(manager->is_stream_open());

  // Closed cleanly: the next start opens it again and records.
  refuse->store(false);
  // With the refusal lifted, the same manager opens a new stream and records.
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  EXPECT_EQ(mic->open_streams(), 1);
  EXPECT_TRUE(manager->stop_recording("transcribe").has_value());
  EXPECT_EQ(mic->open_streams(), 0);
  manager.reset();
  EXPECT_TRUE(player_->plays().empty());
  EXPECT_EQ(mute_calls(), 0);
}

// The first device added is the default, and it is broken. Construction only logs the failed
// always-on opening. A start with feedback still fails, but its sound plays.
TEST_F(RecordingManagerTest, AFailedAlwaysOnOpeningIsNotFatalAndTheNextRecordingTriesAgain) {
  auto broken = microphone("Broken");
  broken.build_error = "device busy";
  host_->add_device(broken);  // the default
  auto good = host_->add_device(microphone("Good"));
  dictation_settings(true);
  log::Capture capture;
  auto manager = make();
  EXPECT_FALSE(manager->is_stream_open());
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to open microphone stream: Failed to open recorder:"));

  // Still broken: the start fails, its sound plays, nothing is muted.
  auto failed = manager->start_recording_with_feedback("transcribe");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to open recorder: Failed to build input stream: device busy");
  finish_sound();

  set([](settings::AppSettings& s) { s.selected_microphone = "Good"; });
  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  EXPECT_TRUE(manager->is_stream_open());
  EXPECT_EQ(good->open_streams(), 1);
  finish_sound();
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));
  manager.reset();
  // Only the second start muted, so one mute call in total.
  EXPECT_EQ(mute_calls(), 1);
  EXPECT_FALSE(mute_->is_muted("speakers")) << "dropping the manager lifts its mute";
}

// An empty resource folder has no detector model, so each opening fails with the detector error.
// Once the model file is copied in, the same manager opens, so the model is looked for again on
// each opening.
TEST_F(RecordingManagerTest, AMissingDetectorModelFailsEveryOpeningUntilItIsThere) {
  platform::fake::TempPaths no_model;  // an empty resource folder
  host_->add_device(microphone("Mic"));
  auto manager = make(&no_model);
  auto first = manager->start_microphone_stream();
  ASSERT_FALSE(first.ok());
  // rfind from position 0 returning 0 means the error starts with this prefix.
  EXPECT_EQ(first.error().rfind("Failed to create SileroVad: Failed to create VAD: ", 0), 0u) << first.error();
  EXPECT_FALSE(manager->start_microphone_stream().ok());

  auto resources = no_model.resource_dir();
  ASSERT_TRUE(resources.ok());
  fs::create_directories(*resources / "models");
  fs::copy_file(MURMEL_VAD_MODEL, *resources / "models" / "silero_vad_v4.onnx");
  EXPECT_TRUE(manager->start_microphone_stream().ok());
  EXPECT_TRUE(manager->is_stream_open());
}

// Devices are matched by exact, case-sensitive name. With no selection, or a name that no device
// has, the first device is used. With two devices of the same name, the first one listed wins.
TEST_F(RecordingManagerTest, ChoosesTheMicrophoneByItsExactName) {
  auto first = host_->add_device(microphone("USB Mic"));
  auto twin = host_->add_device(microphone("Headset"));
  auto second_twin = host_->add_device(microphone("Headset"));
  struct Case {
    std::optional<std::string> selected;
    std::shared_ptr<FakeMicrophone> opened;
  };
  const Case cases[] = {{std::nullopt, first}, {"Headset", twin}, {"headset", first}, {"Unplugged", first}};
  auto manager = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected.value_or("(none)"));
    set([&](settings::AppSettings& s) { s.selected_microphone = c.selected; });
    ASSERT_TRUE(manager->start_microphone_stream().ok());
    EXPECT_EQ(c.opened->open_streams(), 1);
    manager->stop_microphone_stream();
  }
  // The second "Headset" was never opened.
  EXPECT_EQ(second_twin->streams_built(), 0);

  // An open stream does not look at the setting again; only a device update does.
  set([](settings::AppSettings& s) { s.selected_microphone = std::nullopt; });
  ASSERT_TRUE(manager->start_microphone_stream().ok());
  set([](settings::AppSettings& s) { s.selected_microphone = "Headset"; });
  // The stream is already open, so this start is a no-op and stays on the first device. Only
  // update_selected_device() moves it.
  ASSERT_TRUE(manager->start_microphone_stream().ok());
  EXPECT_EQ(first->open_streams(), 1);
  ASSERT_TRUE(manager->update_selected_device().ok());
  EXPECT_EQ(first->open_streams(), 0);
  EXPECT_EQ(twin->open_streams(), 1);
}

// On-demand recording from the quiet device returns an empty result. The speech comes back padded
// to at least 20,000 samples.
TEST_F(RecordingManagerTest, ASilentRecordingIsEmptyAndSpeechComesBackPadded) {
  auto quiet = host_->add_device(microphone("Quiet"));
  auto speaking = host_->add_device(microphone("Speaking", speech()));
  auto manager = make();  // on-demand

  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  // Fifty more buffers give the quiet recording some length before it is stopped.
  ASSERT_TRUE(quiet->wait_buffers(quiet->buffers_delivered() + 50, 5s));
  auto silent = manager->stop_recording("transcribe");
  ASSERT_TRUE(silent.has_value());
  EXPECT_TRUE(silent->empty());

  set([](settings::AppSettings& s) { s.selected_microphone = "Speaking"; });
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  ASSERT_TRUE(speaking->wait_signal_delivered(20s));
  auto spoken = manager->stop_recording("transcribe");
  ASSERT_TRUE(spoken.has_value());
  EXPECT_GE(spoken->size(), 20'000u);
  // Unless the padding made it exactly 20,000 samples, the result must be a whole number of
  // 480-sample frames.
  EXPECT_TRUE(spoken->size() % 480 == 0 || spoken->size() == 20'000u) << spoken->size() << ": not whole frames";
  EXPECT_FALSE(manager->is_stream_open());
}

// The device switch is deferred while recording. The old stream keeps the speech and is swapped
// for the new one at the stop.
TEST_F(RecordingManagerTest, SwitchingTheDeviceDuringARecordingKeepsTheRecording) {
  auto speaking = host_->add_device(microphone("Speaking", speech()));
  auto other = host_->add_device(microphone("Other"));
  set([](settings::AppSettings& s) { s.always_on_microphone = true; });
  auto manager = make();
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  ASSERT_TRUE(speaking->wait_signal_delivered(20s));

  set([](settings::AppSettings& s) { s.selected_microphone = "Other"; });
  ASSERT_TRUE(manager->update_selected_device().ok());
  EXPECT_TRUE(manager->is_recording());
  EXPECT_EQ(speaking->open_streams(), 1) << "the switch waits for the recording's end";
  EXPECT_EQ(other->open_streams(), 0);

  auto samples = manager->stop_recording("transcribe");
  ASSERT_TRUE(samples.has_value());
  EXPECT_GE(samples->size(), 20'000u) << "the speech was kept";
  EXPECT_EQ(speaking->open_streams(), 0);
  EXPECT_EQ(other->open_streams(), 1);
  EXPECT_TRUE(manager->is_stream_open());
}

// The switch is deferred to the recording's end. There it fails to start the broken device, and
// the stop logs the failure instead of returning it, leaving no stream open.
TEST_F(RecordingManagerTest, ASwitchThatFailsAtTheRecordingsEndIsLoggedAndRetriedByTheNext) {
  host_->add_device(microphone("Good"));
  auto broken = microphone("Broken");
  broken.start_error = "device lost";
  host_->add_device(broken);
  set([](settings::AppSettings& s) { s.always_on_microphone = true; });
  auto manager = make();
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  set([](settings::AppSettings& s) { s.selected_microphone = "Broken"; });
  ASSERT_TRUE(manager->update_selected_device().ok());

  log::Capture capture;
  ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to reopen microphone stream: Failed to open recorder: "
                                                   "Failed to start microphone stream: device lost"));
  EXPECT_FALSE(manager->is_stream_open());

  set([](settings::AppSettings& s) { s.selected_microphone = "Good"; });
  EXPECT_TRUE(manager->try_start_recording("transcribe").ok());
  EXPECT_TRUE(manager->is_stream_open());
}

// A mute that could not be lifted is not forgotten: a failed start lifts it.
TEST_F(RecordingManagerTest, AFailedStartLiftsAMuteLeftOver) {
  // The two failures are for the cancel's unmute and for the unmute when the device update closes
  // the stream. The start on the broken device then fails but lifts the mute it still holds.
  host_->add_device(microphone("Good"));
  auto broken = microphone("Broken");
  broken.start_error = "device lost";
  host_->add_device(broken);
  dictation_settings(true);
  auto manager = make();
  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  finish_sound();
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));

  // The count 2 makes the next two unmute attempts fail.
  mute_->fail_next("Failed to unmute speakers: Timeout", 2);
  manager->cancel_recording();  // its unmute fails
  set([](settings::AppSettings& s) { s.selected_microphone = "Broken"; });
  EXPECT_FALSE(manager->update_selected_device().ok());  // the closing's unmute fails too
  ASSERT_TRUE(manager->did_mute());
  ASSERT_TRUE(mute_->is_muted("speakers"));

  EXPECT_FALSE(manager->try_start_recording("transcribe").ok());
  EXPECT_FALSE(manager->did_mute());
  EXPECT_FALSE(mute_->is_muted("speakers"));
}

// When idle, a switch to a device that cannot start returns the error at once and leaves no stream
// open. The next start after reselecting a good device opens again.
TEST_F(RecordingManagerTest, AFailedReopenIsReportedAndTheNextRecordingTriesAgain) {
  host_->add_device(microphone("Good"));
  auto broken = microphone("Broken");
  broken.start_error = "device lost";
  host_->add_device(broken);
  set([](settings::AppSettings& s) { s.always_on_microphone = true; });
  auto manager = make();
  ASSERT_TRUE(manager->is_stream_open());

  set([](settings::AppSettings& s) { s.selected_microphone = "Broken"; });
  auto reopened = manager->update_selected_device();
  ASSERT_FALSE(reopened.ok());
  EXPECT_EQ(reopened.error(), "Failed to open recorder: Failed to start microphone stream: device lost");
  EXPECT_FALSE(manager->is_stream_open());

  set([](settings::AppSettings& s) { s.selected_microphone = "Good"; });
  EXPECT_TRUE(manager->try_start_recording("transcribe").ok());
  EXPECT_TRUE(manager->is_stream_open());
}

TEST_F(RecordingManagerTest, ModeChanges) {
  auto mic = host_->add_device(microphone("Mic"));
  auto manager = make();  // on-demand
  ASSERT_EQ(manager->mode(), MicrophoneMode::OnDemand);

  ASSERT_TRUE(manager->update_mode(MicrophoneMode::AlwaysOn).ok());
  EXPECT_TRUE(manager->is_stream_open());
  // A second switch to always-on builds no second stream, so streams_built stays 1.
  ASSERT_TRUE(manager->update_mode(MicrophoneMode::AlwaysOn).ok());  // the same mode: nothing opens twice
  EXPECT_EQ(mic->streams_built(), 1);

  // To on-demand during a recording: the stream stays until that recording ends.
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  ASSERT_TRUE(manager->update_mode(MicrophoneMode::OnDemand).ok());
  EXPECT_TRUE(manager->is_stream_open());
  ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
  EXPECT_FALSE(manager->is_stream_open());

  // To on-demand while idle: closed at once.
  ASSERT_TRUE(manager->update_mode(MicrophoneMode::AlwaysOn).ok());
  ASSERT_TRUE(manager->update_mode(MicrophoneMode::OnDemand).ok());
  EXPECT_FALSE(manager->is_stream_open());
}

// When the always-on opening fails, the error is returned and the mode stays OnDemand.
TEST_F(RecordingManagerTest, AModeChangeThatCannotOpenTheStreamKeepsOnDemand) {
  auto device_spec = microphone("Broken");
  device_spec.build_error = "device busy";
  host_->add_device(device_spec);
  auto manager = make();
  auto status = manager->update_mode(MicrophoneMode::AlwaysOn);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to open recorder: Failed to build input stream: device busy");
  EXPECT_EQ(manager->mode(), MicrophoneMode::OnDemand);
}

// A second start under another binding fails. A stop under another binding returns nothing and
// leaves the recording running.
TEST_F(RecordingManagerTest, OneRecordingAtATimeAndOnlyItsBindingStopsIt) {
  host_->add_device(microphone("Mic"));
  auto manager = make();
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  auto second = manager->try_start_recording("other");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Already recording");
  EXPECT_FALSE(manager->stop_recording("other").has_value());
  EXPECT_TRUE(manager->is_recording());
  EXPECT_TRUE(manager->stop_recording("transcribe").has_value());
}

// A 500ms extra buffer makes the stop wait on the manual clock. During the wait the state is idle
// but the stream is still capturing.
TEST_F(RecordingManagerTest, TheExtraBufferDelaysTheStopOnTheClock) {
  host_->add_device(microphone("Mic"));
  set([](settings::AppSettings& s) { s.extra_recording_buffer_ms = 500; });
  auto manager = make();
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  log::Capture capture;
  std::optional<std::vector<float>> samples;
  // The stop blocks on the clock, so it runs on its own thread while the test advances time.
  std::jthread stopper([&] { samples = manager->stop_recording("transcribe"); });
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  EXPECT_FALSE(manager->is_recording()) << "idle again before the buffer";
  EXPECT_TRUE(manager->is_stream_open()) << "still capturing during the buffer";
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Extra recording buffer: sleeping 500ms before stopping"));
  clock_->advance(500ms);
  stopper.join();
  EXPECT_TRUE(samples.has_value());
}

// A huge stored buffer would otherwise overflow the duration or hang the stop.
TEST_F(RecordingManagerTest, AHugeExtraBufferIsClampedToTenSeconds) {
  host_->add_device(microphone("Mic"));
  set([](settings::AppSettings& s) { s.extra_recording_buffer_ms = 18'446'744'073'709'551'615ULL; });
  // The stored value is the largest 64-bit unsigned number. The test expects a warning and a clamp
  // to 10,000ms.
  auto manager = make();
  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  log::Capture capture;
  std::optional<std::vector<float>> samples;
  std::jthread stopper([&] { samples = manager->stop_recording("transcribe"); });
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  EXPECT_TRUE(capture.contains(spdlog::level::warn,
                               "extra_recording_buffer_ms of 18446744073709551615ms is above the limit; using 10000ms"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Extra recording buffer: sleeping 10000ms before stopping"));
  // 9,999ms leaves the stop waiting, and the last 1ms releases it.
  clock_->advance(9'999ms);
  EXPECT_FALSE(samples.has_value());
  clock_->advance(1ms);
  stopper.join();
  EXPECT_TRUE(samples.has_value());
}

// During the extra buffer the state is idle again, but the recording is
// still being captured: a mode or device change then must not drop it.
TEST_F(RecordingManagerTest, ChangesDuringTheExtraBufferKeepTheRecording) {
  // The speech is built once and reused by both rounds.
  const auto words = speech();
  set([](settings::AppSettings& s) {
    s.always_on_microphone = true;
    s.extra_recording_buffer_ms = 300;
  });
  for (bool mode_change : {true, false}) {
    SCOPED_TRACE(mode_change ? "mode change" : "device change");
    // Each round gets fresh microphones. make() reads host_ when it is called, so the new manager
    // uses the new host.
    host_ = std::make_shared<platform::fake::FakeAudioHost>();  // fresh microphones
    auto speaking = host_->add_device(microphone("Speaking", words));
    auto other = host_->add_device(microphone("Other"));
    set([](settings::AppSettings& s) { s.selected_microphone = std::nullopt; });
    auto manager = make();
    // The count is taken relative to the waiters already registered, so the wait below is for this
    // round's extra-buffer sleep.
    const auto clock_waiters = clock_->waiters();
    ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
    ASSERT_TRUE(speaking->wait_signal_delivered(20s));
    std::optional<std::vector<float>> samples;
    std::jthread stopper([&] { samples = manager->stop_recording("transcribe"); });
    ASSERT_TRUE(clock_->wait_for_waiters(clock_waiters + 1));
    if (mode_change) {
      ASSERT_TRUE(manager->update_mode(MicrophoneMode::OnDemand).ok());
    } else {
      set([](settings::AppSettings& s) { s.selected_microphone = "Other"; });
      ASSERT_TRUE(manager->update_selected_device().ok());
    }
    // During the buffer the speaking stream stays open, whichever change was made.
    EXPECT_EQ(speaking->open_streams(), 1);
    clock_->advance(300ms);
    stopper.join();
    ASSERT_TRUE(samples.has_value());
    EXPECT_GE(samples->size(), 20'000u) << "the speech was kept";
    if (mode_change) {
      EXPECT_FALSE(manager->is_stream_open()) << "closed once the stop was done";
    } else {
      EXPECT_EQ(other->open_streams(), 1) << "switched once the stop was done";
    }
  }
}

// With no stream there are no levels. An always-on stream emits mic-level arrays of 16 values
// between 0 and 1, even while not recording.
TEST_F(RecordingManagerTest, LevelsFlowBetweenRecordingsWhileTheStreamIsOpen) {
  host_->add_device(microphone("Mic", std::vector<float>(16000, 0.3f)));
  auto on_demand = make();
  EXPECT_EQ(events_->count("mic-level"), 0u) << "no stream, no levels";
  // The on-demand manager is dropped before the always-on one is made.
  on_demand.reset();

  set([](settings::AppSettings& s) { s.always_on_microphone = true; });
  auto manager = make();
  auto levels = events_->wait_for("mic-level", 3);
  ASSERT_TRUE(levels.has_value());
  EXPECT_FALSE(manager->is_recording());
  ASSERT_TRUE(levels->is_array());
  ASSERT_EQ(levels->size(), 16u);
  for (const auto& level : *levels) {
    EXPECT_GE(level.get<float>(), 0.0f);
    EXPECT_LE(level.get<float>(), 1.0f);
  }
  EXPECT_EQ(events_->emitted().back().window, "") << "to every window";
}

// The output is never left muted by us, and what the user muted stays so.
TEST_F(RecordingManagerTest, MuteOnlyWhatWeMutedAndReportFailures) {
  host_->add_device(microphone("Mic"));
  dictation_settings(true);
  auto manager = make();
  auto muted_recording = [&] {
    ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
    finish_sound();
  };

  // The user's own mute: left alone, never unmuted by us.
  mute_->set_muted("speakers", true);
  muted_recording();
  // The mute call is still made, but the manager does not record it as its own mute, so it never
  // unmutes the output.
  EXPECT_TRUE(eventually([&] { return mute_calls() == 1; }));
  EXPECT_FALSE(manager->did_mute());
  manager->remove_mute();
  manager->cancel_recording();
  EXPECT_TRUE(mute_->is_muted("speakers"));
  mute_->set_muted("speakers", false);

  // A failed mute is logged and not taken as done.
  log::Capture capture;
  // Only the next mute fails. It is logged as a warning, and did_mute stays false.
  mute_->fail_next("Failed to connect to the sound server: Connection refused");
  muted_recording();
  EXPECT_TRUE(eventually([&] { return mute_calls() == 2; }));
  EXPECT_FALSE(manager->did_mute());
  EXPECT_TRUE(eventually([&] {
    return capture.contains(spdlog::level::warn, "Failed to apply mute: Failed to connect to the sound server");
  }));
  manager->cancel_recording();

  // A failed unmute keeps the record, so the next attempt still lifts it,
  // on the device we muted even when the default has changed since.
  muted_recording();
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));
  mute_->add_device("headset");
  mute_->set_default("headset");
  // The failed unmute keeps the record. The second attempt unmutes the speakers that were muted
  // and leaves the new default headset alone.
  mute_->fail_next("Failed to unmute speakers: Timeout");
  manager->remove_mute();
  EXPECT_TRUE(manager->did_mute());
  EXPECT_TRUE(mute_->is_muted("speakers"));
  manager->remove_mute();
  EXPECT_FALSE(manager->did_mute());
  EXPECT_FALSE(mute_->is_muted("speakers"));
  EXPECT_FALSE(mute_->is_muted("headset"));
  manager->cancel_recording();
}

// The command layer's mode and device updates against recordings starting
// and stopping on other threads: every lock in one order, so all finish.
TEST_F(RecordingManagerTest, ConcurrentCommandsAndRecordingsDoNotDeadlock) {
  // One thread runs 15 start and stop rounds, cancelling on rounds 0, 3, 6, 9 and 12. The other
  // thread keeps changing mode and device until the first is done. Every thread must finish,
  // leaving an idle manager with no open stream.
  host_->add_device(microphone("A"));
  host_->add_device(microphone("B"));
  auto manager = make();
  std::atomic<bool> done{false};
  std::jthread recorder([&] {
    for (int i = 0; i < 15; ++i) {
      if (manager->try_start_recording("transcribe").ok()) {
        if (i % 3 == 0) {
          manager->cancel_recording();
        } else {
          (void)manager->stop_recording("transcribe");
        }
      }
    }
    done = true;
  });
  std::jthread commands([&] {
    // Every round ends on-demand with a device change, so the last one
    // leaves an idle on-demand manager.
    for (int i = 0; !done; ++i) {
      for (auto mode : {MicrophoneMode::AlwaysOn, MicrophoneMode::OnDemand}) {
        (void)manager->update_mode(mode);
        set([&](settings::AppSettings& s) { s.selected_microphone = i % 2 ? "A" : "B"; });
        (void)manager->update_selected_device();
        (void)manager->is_recording();
      }
    }
  });
  recorder.join();
  commands.join();
  EXPECT_FALSE(manager->is_recording());
  EXPECT_EQ(manager->mode(), MicrophoneMode::OnDemand);
  EXPECT_FALSE(manager->is_stream_open()) << "idle on-demand with the microphone open";
}

// A device change that overlaps a recording's end must not reopen the
// microphone the end has just closed.
TEST_F(RecordingManagerTest, DeviceChangesNeverLeaveAnIdleOnDemandMicrophoneOpen) {
  // The command thread changes the setting every 50th round and otherwise only calls
  // update_selected_device(). After each of 40 on-demand stops, the stream must be closed.
  host_->add_device(microphone("A"));
  host_->add_device(microphone("B"));
  auto manager = make();  // on-demand
  std::atomic<bool> done{false};
  std::atomic<int> left_open{0};
  std::jthread commands([&] {
    for (int i = 0; !done; ++i) {
      // Changes of the setting are rare; the device updates come fast.
      if (i % 50 == 0) set([&](settings::AppSettings& s) { s.selected_microphone = i % 100 ? "A" : "B"; });
      (void)manager->update_selected_device();
    }
  });
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
    (void)manager->stop_recording("transcribe");
    // Only this thread opens the stream in on-demand mode, so it must
    // still be closed here.
    if (manager->is_stream_open()) ++left_open;
  }
  done = true;
  commands.join();
  EXPECT_EQ(left_open.load(), 0);
  EXPECT_FALSE(manager->is_stream_open());
}

// Always-on: the stop unmutes before the task stops the recording; a start
// sound that ends in between still mutes, and the recording's stop lifts it.
TEST_F(RecordingManagerTest, TheStopLiftsAMuteThatCameAfterTheDictationStopsUnmute) {
  // The unmute before the stop finds nothing muted. The sound then ends and mutes, and the stop
  // lifts that mute while always-on keeps the stream.
  host_->add_device(microphone("Mic"));
  dictation_settings(true);
  auto manager = make();
  ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
  ASSERT_TRUE(eventually([&] { return player_->playing() == 1; }));
  manager->remove_mute();  // the dictation stop: nothing muted yet
  finish_sound();
  ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));

  ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
  EXPECT_FALSE(manager->did_mute());
  EXPECT_FALSE(mute_->is_muted("speakers"));
  EXPECT_TRUE(manager->is_stream_open()) << "always-on keeps the stream";
}

// A muted output device that was unplugged leaves nothing to undo: the
// record goes, so the next recording mutes the new default.
TEST_F(RecordingManagerTest, AMutedDeviceThatIsGoneDoesNotStopLaterMutes) {
  // Round one unmutes by remove_mute with the speakers gone and the headset as the next default.
  // Round two closes the stream with the headset gone and the speakers added back. Each time the
  // record is dropped and the next recording mutes the new default.
  host_->add_device(microphone("Mic"));
  dictation_settings(true);
  auto manager = make();
  for (bool by_closing : {false, true}) {
    SCOPED_TRACE(by_closing ? "closing the stream" : "remove_mute");
    const std::string gone = by_closing ? "headset" : "speakers";
    const std::string next = by_closing ? "speakers" : "headset";
    mute_->add_device(next);
    ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
    finish_sound();
    ASSERT_TRUE(eventually([&] { return manager->did_mute(); }));
    ASSERT_TRUE(mute_->is_muted(gone));

    // The muted device vanishes and the default moves to the other one before the mute is undone.
    mute_->remove_device(gone);
    mute_->set_default(next);
    if (by_closing) {
      manager->stop_microphone_stream();
    } else {
      manager->remove_mute();
    }
    EXPECT_FALSE(manager->did_mute());
    manager->cancel_recording();

    // The record from the gone device no longer blocks this recording's mute.
    ASSERT_TRUE(manager->start_recording_with_feedback("transcribe").ok());
    finish_sound();
    ASSERT_TRUE(eventually([&] { return manager->did_mute(); })) << "no mute after the device went";
    EXPECT_TRUE(mute_->is_muted(next));
    ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
    EXPECT_FALSE(mute_->is_muted(next));
  }
}

}  // namespace
}  // namespace murmel
