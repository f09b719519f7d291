// AudioRecorder and its worker over the scripted audio host: every capture
// format, rate and channel count through conversion and framing, the
// detector's part, the level callback, the errors of opening, and the bounds
// on stop and close when a device stops delivering.
#include "audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "audio/silero_vad.h"
#include "audio/smoothed_vad.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/temp_paths.h"
#include "scripted_detector.h"
#include "signal_helpers.h"
#include "support/speech_maker.h"
#include "util/log.h"

namespace murmel::audio {
namespace {

using namespace std::chrono_literals;
using platform::SampleFormat;
using platform::fake::AfterSignal;
using platform::fake::FakeAudioHost;
using platform::fake::FakeDeviceSpec;
using platform::fake::FakeMicrophone;

// A device offering one format at one rate, playing one second of a 1 kHz
// tone (in every channel) ten times faster than real time, then silence.
FakeDeviceSpec tone_device(SampleFormat format, std::uint32_t rate, std::uint16_t channels) {
  FakeDeviceSpec device_spec;
  device_spec.ranges = platform::fake::ranges_at(rate, channels, {format});
  device_spec.default_config = {channels, rate, format};
  device_spec.signal = {testing::tone(1000, rate, rate, 0.5f, channels), channels};
  device_spec.speed = 10;
  return device_spec;
}

struct Rig {
  std::shared_ptr<FakeAudioHost> host = std::make_shared<FakeAudioHost>();
  std::shared_ptr<FakeMicrophone> mic;
  std::unique_ptr<AudioRecorder> recorder;

  explicit Rig(FakeDeviceSpec device_spec, RecorderTimeouts timeouts = {}) {
    mic = host->add_device(std::move(device_spec));
    recorder = std::make_unique<AudioRecorder>(host, timeouts);
  }
};

const char* format_name(SampleFormat f) { return platform::sample_format_name(f).data(); }

TEST(AudioRecorder, RecordsAToneInEveryFormatRateAndChannelCount) {
  for (SampleFormat format :
       {SampleFormat::F32, SampleFormat::I16, SampleFormat::I32, SampleFormat::I8, SampleFormat::U8}) {
    for (std::uint32_t rate : {8000u, 16000u, 44100u, 48000u, 96000u}) {
      for (std::uint16_t channels : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << format_name(format) << " " << rate << " Hz " << channels << " ch");
        // The device goes quiet after the tone, so the recording ends with
        // it; the short end-of-stream wait keeps the test quick.
        auto device_spec = tone_device(format, rate, channels);
        device_spec.after = AfterSignal::Stall;
        // The second of tone plays in 200 ms from the opening on; what comes
        // before Start is not recorded, so a slow start (a loaded machine,
        // sanitizers) must still leave more than half of it.
        device_spec.speed = 5;
        Rig rig(device_spec, RecorderTimeouts{.end_of_stream = 50ms});
        ASSERT_TRUE(rig.recorder->open().ok());
        EXPECT_EQ(rig.mic->last_config(), (platform::StreamConfig{channels, rate, format}));
        ASSERT_TRUE(rig.recorder->start().ok());
        ASSERT_TRUE(rig.mic->wait_signal_delivered(10s));
        auto recording = rig.recorder->stop();
        ASSERT_TRUE(recording.ok()) << recording.error();
        const auto& samples = recording.value();
        // At most one second at 16 kHz plus the flush (one zero-padded
        // block and frame); buffers that came before Start are not part of
        // it, more of them on a loaded machine.
        ASSERT_GT(samples.size(), 8000u);
        EXPECT_LE(samples.size(), 16000u + 1024u * 16000u / rate + 480u + 64u);
        EXPECT_EQ(samples.size() % 480, 0u);
        std::span<const float> middle = std::span(samples).subspan(1000, 6000);
        EXPECT_NEAR(testing::peak_frequency(middle, 16000), 1000.0, 10.0);
        EXPECT_NEAR(testing::rms(middle), 0.5 / std::sqrt(2.0), 0.03);
        rig.recorder->close();
        EXPECT_EQ(rig.mic->open_streams(), 0);
      }
    }
  }
}

TEST(AudioRecorder, PlaysAWavFileAsAMicrophoneThroughTheRealDetector) {
  platform::fake::TempPaths paths;
  const auto wav = paths.root() / "dictation.wav";
  ASSERT_TRUE(test_support::make_portuguese_speech_wav("Receitar dipirona quinhentos miligramas.", 44100, 2, wav).ok());
  auto device_spec = platform::fake::wav_microphone(wav.string(), {SampleFormat::I16});
  ASSERT_TRUE(device_spec.ok()) << device_spec.error();
  const double seconds = static_cast<double>(device_spec->signal.interleaved.size()) / 2.0 / 44100.0;
  device_spec->speed = 4;
  Rig rig(std::move(device_spec.value()));
  auto vad = SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
  ASSERT_TRUE(vad.ok()) << vad.error();
  rig.recorder->with_vad(std::make_unique<SmoothedVad>(std::move(vad.value()), 15, 15, 2));

  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.recorder->start().ok());
  ASSERT_TRUE(rig.mic->wait_signal_delivered(20s));
  // Half a second of the silence that follows, then stop.
  ASSERT_TRUE(rig.mic->wait_buffers(rig.mic->buffers_delivered() + 50, 10s));
  auto recording = rig.recorder->stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  const double kept = static_cast<double>(recording->size()) / 16000.0;
  EXPECT_GT(kept, seconds * 0.5) << "the speech is kept";
  EXPECT_LT(kept, seconds + 1.0) << "the trailing silence is not";
  rig.recorder->close();
}

TEST(AudioRecorder, KeepsWhatTheDetectorPassesAndFramesItCouldNotJudge) {
  auto state = std::make_shared<testing::ScriptState>();
  for (int i = 0; i < 400; ++i) state->script += "v.e.";
  Rig rig(tone_device(SampleFormat::F32, 16000, 1));
  rig.recorder->with_vad(std::make_unique<testing::ScriptedDetector>(state));
  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.recorder->start().ok());
  ASSERT_TRUE(rig.mic->wait_signal_delivered(10s));
  auto recording = rig.recorder->stop();
  ASSERT_TRUE(recording.ok());
  rig.recorder->close();

  EXPECT_EQ(state->resets, 1) << "Start resets the detector";
  ASSERT_GT(state->calls, 20);
  std::size_t kept_frames = 0;
  for (int i = 0; i < state->calls; ++i) kept_frames += state->script[static_cast<std::size_t>(i)] != '.';
  EXPECT_EQ(recording->size(), kept_frames * 480) << "voice and failed frames kept, noise dropped";
}

TEST(AudioRecorder, StopWithoutStartReturnsOnlyTheDrainedTail) {
  auto device_spec = tone_device(SampleFormat::I16, 48000, 2);
  device_spec.speed = 1;
  Rig rig(device_spec);
  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.mic->wait_buffers(100, 10s));  // a second of audio
  auto tail = rig.recorder->stop();
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(tail->size() % 480, 0u);
  EXPECT_LT(tail->size(), 16000u / 2) << "only what was in flight when Stop came";
  rig.recorder->close();
}

TEST(AudioRecorder, LevelCallbackRunsOnTheWorkerAlsoBetweenRecordings) {
  Rig rig(tone_device(SampleFormat::F32, 48000, 1));
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<float>> received;
  std::thread::id callback_thread;
  rig.recorder->with_level_callback([&](const std::vector<float>& levels) {
    std::lock_guard lock(m);
    received.push_back(levels);
    callback_thread = std::this_thread::get_id();
    cv.notify_all();
  });
  ASSERT_TRUE(rig.recorder->open().ok());
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return received.size() >= 3; }));
    EXPECT_NE(callback_thread, std::this_thread::get_id());
    for (const auto& levels : received) ASSERT_EQ(levels.size(), 16u);
    // 1 kHz at 48 kHz is bin 10.7: band 10 (bins 19-22) is far, band 6/7 near.
    auto peak = std::max_element(received.back().begin(), received.back().end()) - received.back().begin();
    EXPECT_TRUE(peak == 6 || peak == 7) << peak;
  }
  rig.recorder->close();
}

TEST(AudioRecorder, OpeningFailuresLeaveTheRecorderClosed) {
  {
    auto host = std::make_shared<FakeAudioHost>();
    AudioRecorder recorder(host);
    auto r = recorder.open();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No input device found");
    EXPECT_FALSE(recorder.is_open());
  }
  struct Row {
    const char* what;
    std::function<void(FakeDeviceSpec&)> change;
    std::string error;
    RecorderErrorKind kind;
  };
  const Row rows[] = {
      {"build refused", [](auto& s) { s.build_error = "Access is denied. (0x80070005)"; },
       "Failed to build input stream: Access is denied. (0x80070005)", RecorderErrorKind::PermissionDenied},
      {"start refused", [](auto& s) { s.start_error = "device busy"; }, "Failed to start microphone stream: device busy",
       RecorderErrorKind::General},
      // The worker reports success only once its converter exists.
      {"rate of 0 Hz", [](auto& s) {
         s.ranges.clear();
         s.default_config = {1, 0, SampleFormat::F32};
       },
       "Failed to create resampler", RecorderErrorKind::General},
  };
  for (const auto& row : rows) {
    log::Capture capture;
    auto device_spec = tone_device(SampleFormat::F32, 48000, 1);
    row.change(device_spec);
    Rig rig(device_spec);
    auto r = rig.recorder->open();
    ASSERT_FALSE(r.ok()) << row.what;
    EXPECT_EQ(r.error(), row.error) << row.what;
    EXPECT_EQ(classify_open_error(r.error()), row.kind) << row.what;
    EXPECT_TRUE(capture.contains(spdlog::level::err, row.error)) << row.what;
    EXPECT_FALSE(rig.recorder->is_open()) << row.what;
    EXPECT_EQ(rig.mic->open_streams(), 0) << row.what;
    EXPECT_TRUE(rig.recorder->start().ok()) << "start on a closed recorder does nothing";
    EXPECT_EQ(rig.recorder->stop().value(), std::vector<float>{}) << "nor does stop";
  }
}

TEST(AudioRecorder, OpensOnceAndReopensAfterClose) {
  Rig rig(tone_device(SampleFormat::F32, 16000, 1));
  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.recorder->open(rig.host->device(0)).ok()) << "already open";
  EXPECT_EQ(rig.mic->streams_built(), 1);
  ASSERT_TRUE(rig.recorder->close().ok());
  EXPECT_EQ(rig.mic->open_streams(), 0);
  EXPECT_FALSE(rig.recorder->is_open());
  ASSERT_TRUE(rig.recorder->close().ok()) << "closing twice is harmless";
  ASSERT_TRUE(rig.recorder->open().ok());
  EXPECT_EQ(rig.mic->streams_built(), 2);
  ASSERT_TRUE(rig.recorder->start().ok());
  EXPECT_TRUE(rig.recorder->stop().ok());
  rig.recorder->close();
}

// A device that stops delivering (no buffers, so no end-of-stream mark) must
// not hold stop or close: stop answers after its end-of-stream wait with
// what it has, and close returns.
TEST(AudioRecorder, StopAndCloseReturnOnADeviceThatStoppedDelivering) {
  log::Capture capture;
  Rig rig(tone_device(SampleFormat::F32, 16000, 1));  // default bounds: 2 s per message
  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.recorder->start().ok());
  ASSERT_TRUE(rig.mic->wait_signal_delivered(10s));
  rig.mic->stall(true);
  auto recording = rig.recorder->stop();
  ASSERT_TRUE(recording.ok()) << recording.error();
  EXPECT_GT(recording->size(), 8000u) << "what came before the device went quiet";
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "Timed out waiting for EndOfStream from audio callback"));

  // Commands are served with no audio at all: a new recording and its stop.
  capture.clear();
  ASSERT_TRUE(rig.recorder->start().ok());
  auto empty = rig.recorder->stop();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  ASSERT_TRUE(rig.recorder->close().ok());
  EXPECT_EQ(rig.mic->open_streams(), 0);
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A stream build that hangs (a wedged driver) and a worker that cannot
// answer must not hold the caller: open and stop give up at the reply bound,
// and a worker left behind releases the device when it comes free.
TEST(AudioRecorder, OpenAndStopGiveUpAtTheirBounds) {
  // Long enough for a normal opening on a loaded machine.
  Rig rig(tone_device(SampleFormat::F32, 16000, 1), RecorderTimeouts{.worker_reply = 3s});
  std::atomic<bool> hold_levels{false};
  std::atomic<bool> in_levels{false};
  rig.recorder->with_level_callback([&](const std::vector<float>&) {
    if (!hold_levels) return;
    in_levels = true;  // held here until released
    eventually([&] { return !hold_levels.load(); }, 60s);
    in_levels = false;
  });

  rig.mic->hold_builds(true);
  auto opened = rig.recorder->open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Failed to initialize microphone worker: timed out waiting for the input stream");
  EXPECT_FALSE(rig.recorder->is_open());
  ASSERT_EQ(rig.mic->builds_waiting(), 1) << "the build is still under way";
  rig.mic->hold_builds(false);
  ASSERT_TRUE(eventually([&] { return rig.mic->streams_built() == 1 && rig.mic->open_streams() == 0; }))
      << "the abandoned worker keeps the device open";

  ASSERT_TRUE(rig.recorder->open().ok());
  ASSERT_TRUE(rig.recorder->start().ok());
  hold_levels = true;
  ASSERT_TRUE(eventually([&] { return in_levels.load(); }));
  auto stopped = rig.recorder->stop();
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "timed out waiting for the recorder's reply");
  hold_levels = false;

  ASSERT_TRUE(rig.recorder->close().ok());
  EXPECT_FALSE(rig.recorder->is_open());
  EXPECT_TRUE(eventually([&] { return rig.mic->open_streams() == 0; })) << "the worker ends once it is free";
}

TEST(AudioRecorder, StreamErrorsAreLoggedByTheWorker) {
  log::Capture capture;
  Rig rig(tone_device(SampleFormat::F32, 16000, 1));
  ASSERT_TRUE(rig.recorder->open().ok());
  rig.mic->inject_stream_error("buffer overrun");
  const auto seen = rig.mic->buffers_delivered();
  ASSERT_TRUE(rig.mic->wait_buffers(seen + 10, 10s));
  // The worker reports after the next message it handles.
  rig.recorder->close();
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Stream error: buffer overrun"));
}

}  // namespace
}  // namespace murmel::audio
