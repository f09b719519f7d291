// The shortcut actions on the real recording, transcription and history
// managers, with the tray, overlay, cancel binding and paste doubles on one
// timeline; the transcription task is held until the test runs it.
#include <gtest/gtest.h>

#include "pipeline/cancel_binding_queue.h"
#include "pipeline/recording_error.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/shortcut_actions.h"
#include "pipeline_fixture.h"
#include "util/log.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

// Counts only Mute calls in the fake's log; each match adds one, so other calls are ignored.
int mute_calls(const platform::fake::FakeSystemMute& mute) {
  int n = 0;
  for (const auto& c : mute.calls()) n += c.call == platform::fake::FakeSystemMute::Call::Mute;
  return n;
}

// Runs the same start and stop with always_on_microphone false and with it true.
class TranscribeActionModes : public PipelineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TranscribeActionModes, StartAndStopInTheirOrder) {
  const bool always_on = GetParam();
  set([&](settings::AppSettings& s) {
    s.always_on_microphone = always_on;
    s.audio_feedback = true;
    s.mute_while_recording = true;
  });
  // held() is what lets run_tasks below decide when the transcription runs, so the state between
  // stop and transcription can be checked.
  build(PipelineOptions::held());
  TranscribeAction action;
  log::Capture capture;

  action.start(app, "transcribe", "ctrl+space");
  EXPECT_TRUE(recorder_->is_recording());
  // The cancel registration goes through a queue, so the queue is drained before checking the
  // order tray, overlay, cancel.
  ASSERT_TRUE(cancel_binding_queue(app)->wait_until_done(5s));
  EXPECT_EQ(timeline_->entries(), (Entries{"tray:Recording", "overlay:recording", "cancel:register"}));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "TranscribeAction::start called for binding: transcribe"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug,
                               always_on ? "Microphone mode - always_on: true" : "Microphone mode - always_on: false"));
  if (always_on) {
    EXPECT_TRUE(capture.contains(spdlog::level::debug, "Always-on mode: Playing audio feedback immediately"));
  } else {
    EXPECT_TRUE(capture.contains(spdlog::level::debug, "On-demand mode: Starting recording first, then audio feedback"));
    EXPECT_TRUE(capture.contains(spdlog::level::debug, "Recording started in "));
    EXPECT_EQ(player_->plays().size(), 0u) << "the sound follows 100 ms after the start";
    ASSERT_TRUE(clock_->wait_for_waiters(2));  // the idle watcher and the delayed sound
    // Stepping past the 100 ms releases the delayed start sound.
    clock_->advance(100ms);
  }
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "TranscribeAction::start completed in "));
  // The model load was started in the background, not awaited.
  EXPECT_TRUE(eventually([&] { return transcriber_->is_loaded(); }));

  // Mute after the end of the start sound.
  ASSERT_TRUE(player_->wait_for_plays(1));
  EXPECT_EQ(player_->plays()[0].file.filename(), "marimba_start.wav");
  EXPECT_FALSE(recorder_->did_mute());
  // The mute waits on the clock while the start sound plays. Advancing 300 ms, once the sound is
  // playing and both waiters are parked, lets the mute happen.
  ASSERT_TRUE(eventually([&] { return player_->playing() == 1 && clock_->waiters() >= 2; }));
  clock_->advance(300ms);
  ASSERT_TRUE(eventually([&] { return recorder_->did_mute(); }));

  ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
  timeline_->clear();
  capture.clear();
  // The stop lifts the mute at once, undoes the cancel registration, and switches tray and overlay
  // to transcribing, while the stream stays open for the task.
  action.stop(app, "transcribe", "ctrl+space");
  EXPECT_FALSE(recorder_->did_mute()) << "the mute is lifted by the stop";
  ASSERT_TRUE(cancel_binding_queue(app)->wait_until_done(5s));
  EXPECT_EQ(timeline_->with_prefix("cancel:"), Entries{"cancel:unregister"});
  EXPECT_EQ(timeline_->with_prefix("tray:"), Entries{"tray:Transcribing"});
  EXPECT_EQ(timeline_->with_prefix("overlay:"), Entries{"overlay:transcribing"});
  ASSERT_TRUE(player_->wait_for_plays(2));
  EXPECT_EQ(player_->plays()[1].file.filename(), "marimba_stop.wav");
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "TranscribeAction::stop called for binding: transcribe"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "TranscribeAction::stop completed in "));
  // The task stops the recording, not the action.
  EXPECT_TRUE(recorder_->is_stream_open());
  EXPECT_FALSE(cancel_binding_->registered());

  timeline_->clear();
  run_tasks();
  // After the task runs, the stream stays open only in always-on mode; in on-demand mode it is
  // closed.
  EXPECT_EQ(recorder_->is_stream_open(), always_on);
  settle();
  EXPECT_EQ(paste_->pasted().size(), 1u);
  EXPECT_EQ(timeline_->with_prefix("overlay:"), Entries{"overlay:hide"});
  EXPECT_EQ(timeline_->with_prefix("tray:"), Entries{"tray:Idle"});
}

INSTANTIATE_TEST_SUITE_P(Microphone, TranscribeActionModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AlwaysOn" : "OnDemand"; });

TEST_F(PipelineTest, AFailedAlwaysOnStartStillPlaysTheSoundAndReportsTheError) {
  set([](settings::AppSettings& s) {
    s.always_on_microphone = true;
    s.audio_feedback = true;
  });
  build(PipelineOptions::held());
  // A recording already running under another binding makes this start fail with "Already
  // recording".
  ASSERT_TRUE(recorder_->try_start_recording("other").ok());
  log::Capture capture;
  TranscribeAction().start(app, "transcribe", "ctrl+space");

  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Recording failed: Already recording"));
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "TranscribeAction::start completed in "));
  ASSERT_TRUE(player_->wait_for_plays(1));
  // The sound still plays, and the tray and overlay are set to recording and then reset. The error
  // is emitted once, as an "unknown" payload.
  EXPECT_EQ(timeline_->entries(), (Entries{"tray:Recording", "overlay:recording", "overlay:hide", "tray:Idle"}));
  ASSERT_EQ(events_->count(kRecordingErrorEvent), 1u);
  EXPECT_EQ(events_->payloads(kRecordingErrorEvent)[0].dump(),
            R"({"error_type":"unknown","detail":"Already recording"})");
  ASSERT_TRUE(eventually([&] { return player_->playing() == 1 && clock_->waiters() >= 2; }));
  // Ends the start sound so nothing is still playing when the test ends.
  clock_->advance(300ms);
  EXPECT_TRUE(eventually([&] { return player_->playing() == 0; }));
}

TEST_F(PipelineTest, AFailedOnDemandStartPlaysNothingAndMutesNothing) {
  set([](settings::AppSettings& s) {
    s.audio_feedback = true;
    s.mute_while_recording = true;
  });
  // The microphone fake fails with a permission message, which is classified as
  // microphone_permission_denied.
  build(PipelineOptions::held().failing_microphone("Access is denied."));
  log::Capture capture;
  TranscribeAction().start(app, "transcribe", "ctrl+space");

  ASSERT_EQ(events_->count(kRecordingErrorEvent), 1u);
  const auto payload = events_->payloads(kRecordingErrorEvent)[0];
  EXPECT_EQ(payload["error_type"], "microphone_permission_denied");
  const std::string detail = payload["detail"];
  EXPECT_NE(detail.find("Access is denied."), std::string::npos) << detail;
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Failed to start recording: " + detail));
  EXPECT_EQ(timeline_->entries(), (Entries{"tray:Recording", "overlay:recording", "overlay:hide", "tray:Idle"}));
  clock_->advance(1s);  // past any delayed sound
  // Gives any thread woken by the advance real time to act before the checks.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(player_->plays().size(), 0u);
  // Neither the start sound nor the mute ran, and the cancel binding was not left registered.
  EXPECT_EQ(mute_calls(*mute_), 0);
  EXPECT_TRUE(cancel_binding_queue(app)->wait_until_done(5s));
  EXPECT_FALSE(cancel_binding_->registered());
}

TEST(RecordingErrorType, Classification) {
  // Both letter cases of the HRESULT text classify the same way; messages that name no permission
  // problem are "unknown".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Access is denied.", "microphone_permission_denied"},
      {"Failed to build input stream: HRESULT 0X80070005", "microphone_permission_denied"},
      {"Failed to build input stream: HRESULT 0x80070005", "microphone_permission_denied"},
      {"Permission denied", "microphone_permission_denied"},
      {"Recorder not available", "unknown"},
      {"Already recording", "unknown"},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(recording_error_type(text), type) << text;
  // The payload is serialized with error_type before detail.
  EXPECT_EQ(recording_error_payload("Recorder not available").dump(),
            R"({"error_type":"unknown","detail":"Recorder not available"})");
}

TEST(ActionMapTable, TheThreeBindingsInOrder) {
  platform::AppState app;
  const auto table = action_map(app);
  // The entries come in a fixed order: transcribe, cancel, test.
  ASSERT_EQ(table->entries().size(), 3u);
  EXPECT_EQ(table->entries()[0].first, "transcribe");
  EXPECT_EQ(table->entries()[1].first, "cancel");
  EXPECT_EQ(table->entries()[2].first, "test");
  EXPECT_NE(dynamic_cast<TranscribeAction*>(table->find("transcribe").get()), nullptr);
  EXPECT_NE(dynamic_cast<CancelAction*>(table->find("cancel").get()), nullptr);
  EXPECT_EQ(table->find("Transcribe"), nullptr) << "ids compare exactly";
  // A second call on the same app returns the same table object.
  EXPECT_EQ(action_map(app), table) << "built once";
}

TEST(TestActionLines, PressAndRelease) {
  platform::AppState app;
  log::Capture capture;
  TestAction action;
  action.start(app, "test", "ctrl+alt+t");
  action.stop(app, "test", "ctrl+alt+t");
  // Each line names the binding id, the phase and the shortcut string.
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Shortcut ID 'test': Started - ctrl+alt+t (App: murmel)"));
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Shortcut ID 'test': Stopped - ctrl+alt+t (App: murmel)"));
}

}  // namespace
}  // namespace murmel::pipeline::testing
