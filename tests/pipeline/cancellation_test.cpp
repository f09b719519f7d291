// Cancellation on the real recording and transcription managers, and the
// cancel binding's ordered queue.
#include <gtest/gtest.h>

#include <future>

#include "pipeline/cancel_binding_queue.h"
#include "pipeline/cancellation.h"
#include "pipeline/shortcut_actions.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline_fixture.h"
#include "util/log.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;

class CancelModes : public PipelineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelModes, ARecordingIsDiscardedAndEverythingReturnsToIdle) {
  // The parameter decides whether the microphone stream must still be open after the cancel, and
  // whether the test waits on the clock before advancing it.
  const bool always_on = GetParam();
  set([&](settings::AppSettings& s) {
    s.always_on_microphone = always_on;
    s.mute_while_recording = true;
    // With the unload set to Immediately, the cancel itself has to unload the model, which the
    // check on transcriber_->is_loaded() below relies on.
    s.model_unload_timeout = settings::ModelUnloadTimeout::Immediately;
  });
  build(PipelineOptions::held());
  auto coordinator = std::make_shared<TranscriptionCoordinator>(app, clock_);
  app.manage(coordinator);
  coordinator->send_input("transcribe", "ctrl+space", true, false);
  ASSERT_TRUE(eventually([&] { return coordinator->stage().is_recording(); }));
  ASSERT_TRUE(eventually([&] { return transcriber_->is_loaded(); }));
  if (!always_on) {
    // Only in on-demand mode does the test wait for two waiters on the test clock before advancing
    // it, so the advance reaches them.
    ASSERT_TRUE(clock_->wait_for_waiters(2));
  }
  clock_->advance(100ms);  // the start sequence (no sound) mutes
  ASSERT_TRUE(eventually([&] { return recorder_->did_mute(); }));
  ASSERT_TRUE(microphone_->wait_signal_delivered(20s));

  // The capture starts just before the cancel, so the log checks below see only lines written from
  // the cancel on.
  log::Capture capture;
  cancel_current_operation(app);
  EXPECT_FALSE(recorder_->is_recording());
  EXPECT_EQ(recorder_->is_stream_open(), always_on) << "always-on keeps its stream";
  EXPECT_FALSE(recorder_->did_mute()) << "the mute is lifted";
  EXPECT_FALSE(overlay_->visible());
  EXPECT_EQ(tray_->state(), TrayIconState::Idle);
  EXPECT_FALSE(transcriber_->is_loaded()) << "the immediate-unload check ran";
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Initiating operation cancellation..."));
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Operation cancellation completed - returned to idle state"));
  EXPECT_TRUE(capture.contains("Immediately unloading model after cancellation"));
  // The coordinator's stage is polled rather than read once, since it may reach idle only after
  // cancel_current_operation has returned.
  EXPECT_TRUE(eventually([&] { return coordinator->stage().is_idle(); }));
  // The unregister goes through the binding's queue, so the queue must drain before registered()
  // is checked.
  ASSERT_TRUE(cancel_binding_queue(app)->wait_until_done(5s));
  EXPECT_FALSE(cancel_binding_->registered());
  settle();
  // No engine run, no paste and no history row show that the discarded recording was never
  // transcribed.
  EXPECT_EQ(engine_->runs.load(), 0);
  EXPECT_TRUE(paste_->pasted().empty());
  EXPECT_TRUE(history_rows().empty());
}

INSTANTIATE_TEST_SUITE_P(Microphone, CancelModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AlwaysOn" : "OnDemand"; });

TEST_F(PipelineTest, CancelWhileIdleStillResetsTheLook) {
  build(PipelineOptions::held().silent());
  // The overlay is shown with no operation running, so the cancel must hide it even while idle.
  overlay_->show_recording_overlay("recording");
  log::Capture capture;
  cancel_current_operation(app);
  EXPECT_FALSE(overlay_->visible());
  EXPECT_EQ(tray_->state(), TrayIconState::Idle);
  // Exactly one tray change is recorded, and it is to Idle.
  EXPECT_EQ(timeline_->with_prefix("tray:"), std::vector<std::string>{"tray:Idle"});
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Operation cancellation completed - returned to idle state"));
}

TEST_F(PipelineTest, CancelDuringTheTranscriptionLetsItFinish) {
  build();
  // The engine blocks on this shared future, so the cancel lands while the transcription is still
  // running.
  std::promise<void> release;
  auto released = release.get_future().share();
  engine_->answer([released](std::span<const float>) -> util::Result<std::string> {
    released.wait();
    return std::string("texto ditado");
  });
  auto coordinator = std::make_shared<TranscriptionCoordinator>(app, clock_);
  app.manage(coordinator);
  coordinator->send_input("transcribe", "ctrl+space", true, false);
  ASSERT_TRUE(eventually([&] { return coordinator->stage().is_recording(); }));
  ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
  clock_->advance(1s);
  // The second toggle press, one second later on the test clock, stops the recording and starts
  // the transcription.
  coordinator->send_input("transcribe", "ctrl+space", true, false);
  ASSERT_TRUE(eventually([&] { return engine_->runs.load() == 1; }, 20s));

  // The cancel resets the overlay and tray at once; after the release the text is still pasted and
  // the coordinator finishes once.
  cancel_current_operation(app);
  EXPECT_FALSE(overlay_->visible());
  EXPECT_EQ(tray_->state(), TrayIconState::Idle);
  release.set_value();
  ASSERT_TRUE(eventually([&] { return paste_->pasted().size() == 1; }));
  EXPECT_TRUE(eventually([&] { return coordinator->finished_count() == 1 && coordinator->stage().is_idle(); }));
  EXPECT_FALSE(overlay_->visible());
  EXPECT_EQ(tray_->state(), TrayIconState::Idle);
}

// Starts and cancels in quick succession while the back-end answers slowly:
// however the queue's jobs interleave with the recordings, the binding
// ends unregistered.
TEST_F(PipelineTest, TheCancelBindingIsNeverLeftRegistered) {
  // The binding is replaced before build, so the pipeline is built with this one.
  cancel_binding_ = std::make_shared<fake::RecordingCancelBinding>(timeline_, 20ms);
  build(PipelineOptions::held().silent());
  TranscribeAction action;
  // Ten start and cancel rounds run back to back, with no wait between them.
  for (int round = 0; round < 10; ++round) {
    action.start(app, "transcribe", "ctrl+space");
    ASSERT_TRUE(recorder_->is_recording());
    cancel_current_operation(app);
  }
  ASSERT_TRUE(cancel_binding_queue(app)->wait_until_done(10s));
  EXPECT_FALSE(cancel_binding_->registered());
  // Each of the ten cancels unregisters once; registers that arrive after their cancel are
  // skipped, so fewer than ten occur.
  EXPECT_EQ(timeline_->count("cancel:unregister"), 10u);
  EXPECT_LT(timeline_->count("cancel:register"), 10u) << "late registers were skipped";
}

// Cancellation runs on the callers' threads, where a missing handle ends the
// process with a text naming it.
TEST(CancellationDeathTest, AMissingHandleEndsTheProcessNamingIt) {
  // The threadsafe style re-runs the test binary for the dying child, which is needed when other
  // threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An AppState with nothing registered has no CancelBinding, so the process must die with a
  // message containing that name.
  EXPECT_DEATH(
      {
        platform::AppState app;
        cancel_current_operation(app);
      },
      "CancelBinding");
}

}  // namespace
}  // namespace murmel::pipeline::testing
