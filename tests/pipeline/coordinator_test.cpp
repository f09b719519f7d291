// The coordinator: its state machine as tables of (time, command) -> action
// calls, stage and log line, on a clock the test sets (also backwards); and
// its thread: order under many producers, exit, and the end after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "pipeline/coordinator_loop.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline_fixture.h"
#include "util/log.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;

// A monotonic clock the test sets to any instant, also an earlier one.
class SettableClock final : public util::Clock {
 public:
  time_point now() const override { return now_; }
  std::chrono::system_clock::time_point wall_now() const override { return {}; }
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, time_point, std::stop_token,
                  const std::function<bool()>& pred) override {
    return pred();
  }
  void set_ms(int ms) { now_ = time_point(std::chrono::milliseconds(1'000'000 + ms)); }

 private:
  time_point now_{};
};

// Records its calls; its start really starts the recording manager (unless
// told to fail), its stop ends the recording as the transcription task would.
class RecordedAction final : public ShortcutAction {
 public:
  explicit RecordedAction(std::shared_ptr<audio::AudioRecordingManager> recorder) : recorder_(std::move(recorder)) {}
  void start(platform::AppState&, const std::string& binding_id, const std::string&) override {
    calls.push_back("start:" + binding_id);
    if (!fail_start) (void)recorder_->try_start_recording(binding_id);
  }
  void stop(platform::AppState&, const std::string& binding_id, const std::string&) override {
    calls.push_back("stop:" + binding_id);
    recorder_->cancel_recording();
  }
  std::vector<std::string> calls;
  bool fail_start = false;

 private:
  std::shared_ptr<audio::AudioRecordingManager> recorder_;
};

CoordinatorCommand press(std::string id, bool ptt = false) { return CoordinatorInput{std::move(id), "ctrl+space", true, ptt}; }
CoordinatorCommand release(std::string id, bool ptt = false) {
  return CoordinatorInput{std::move(id), "ctrl+space", false, ptt};
}
CoordinatorCommand cancel(bool was_active) { return CoordinatorCancel{was_active}; }
CoordinatorCommand finished() { return CoordinatorProcessingFinished{}; }

const auto kIdle = CoordinatorStage::idle();
const auto kRecording = CoordinatorStage::recording("transcribe");
const auto kProcessing = CoordinatorStage::processing();

struct Step {
  int t_ms;
  CoordinatorCommand command;
  std::vector<std::string> new_calls;
  CoordinatorStage stage;
  std::string log;  // the coordinator's line for this step; empty: it writes none
};

class CoordinatorTableTest : public PipelineTest {
 protected:
  void SetUp() override {
    build(PipelineOptions().silent());
    action_ = std::make_shared<RecordedAction>(recorder_);
    app.replace_for_test(std::make_shared<ActionMap>(std::vector<ActionMap::Entry>{{"transcribe", action_}}));
  }

  void run(const std::vector<Step>& steps) {
    CoordinatorLoop loop(app, press_clock_);
    action_->calls.clear();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const auto& step = steps[i];
      SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.t_ms) + " ms");
      press_clock_->set_ms(step.t_ms);
      log::Capture capture;
      loop.handle(step.command);
      std::vector<std::string> calls(action_->calls.begin() + static_cast<std::ptrdiff_t>(seen), action_->calls.end());
      seen = action_->calls.size();
      EXPECT_EQ(calls, step.new_calls);
      EXPECT_EQ(loop.stage(), step.stage);
      std::vector<std::string> lines;
      for (const auto& r : capture.records()) {
        if (r.target == kCoordinatorLogTarget) lines.push_back(r.message);
      }
      if (step.log.empty()) {
        EXPECT_TRUE(lines.empty()) << lines.front();
      } else {
        EXPECT_EQ(lines, std::vector<std::string>{step.log});
      }
    }
  }

  std::shared_ptr<SettableClock> press_clock_ = std::make_shared<SettableClock>();
  std::shared_ptr<RecordedAction> action_;
};

TEST_F(CoordinatorTableTest, ToggleModeDebounceAndBusyPresses) {
  run({
      {0, press("transcribe"), {"start:transcribe"}, kRecording, ""},
      {29, press("transcribe"), {}, kRecording, "Debounced press for 'transcribe'"},
      // 30 ms after the last accepted press (the dropped one did not move it).
      {30, press("transcribe"), {"stop:transcribe"}, kProcessing, ""},
      {60, press("transcribe"), {}, kProcessing, "Ignoring press for 'transcribe': pipeline busy"},
      // The ignored press moved last_press: 20 ms after it is too soon.
      {80, press("transcribe"), {}, kProcessing, "Debounced press for 'transcribe'"},
      {85, release("transcribe"), {}, kProcessing, ""},
      {86, finished(), {}, kIdle, ""},
      {90, press("transcribe"), {"start:transcribe"}, kRecording, ""},
      {95, release("transcribe"), {}, kRecording, ""},  // toggle releases never act
      {200, press("other"), {}, kRecording, "Ignoring press for 'other': pipeline busy"},
      {230, cancel(false), {}, kIdle, ""},  // a cancel while recording returns to Idle
      // A clock that goes back: the press counts as 0 ms after the last one.
      {100, press("transcribe"), {}, kIdle, "Debounced press for 'transcribe'"},
  });
}

TEST_F(CoordinatorTableTest, PushToTalk) {
  run({
      {0, release("transcribe", true), {}, kIdle, ""},
      {0, press("transcribe", true), {"start:transcribe"}, kRecording, ""},
      {40, press("transcribe", true), {}, kRecording, ""},  // nothing, not even a line
      {50, release("other", true), {}, kRecording, ""},
      {60, release("transcribe", true), {"stop:transcribe"}, kProcessing, ""},
      {70, release("transcribe", true), {}, kProcessing, ""},
      {100, press("transcribe", true), {}, kProcessing, ""},
      {110, cancel(true), {}, kProcessing, ""},  // a running transcription keeps Processing
      {120, finished(), {}, kIdle, ""},
      {150, press("transcribe", true), {"start:transcribe"}, kRecording, ""},
  });
}

TEST_F(CoordinatorTableTest, CancelFinishedAndMissingActions) {
  run({
      {0, cancel(false), {}, kIdle, ""},
      {0, cancel(true), {}, kIdle, ""},
      {0, press("unknown"), {}, kIdle, "No action in ACTION_MAP for 'unknown'"},
      {30, press("transcribe"), {"start:transcribe"}, kRecording, ""},
      // Finished while recording: Idle, and the next press starts rather than stops.
      {40, finished(), {}, kIdle, ""},
      {60, press("transcribe"), {"start:transcribe"}, kRecording, ""},
      {100, cancel(false), {}, kIdle, ""},
  });
}

TEST_F(CoordinatorTableTest, AStartThatRecordsNothingStaysIdleAndTheNextPressTriesAgain) {
  action_->fail_start = true;
  run({
      {0, press("transcribe"), {"start:transcribe"}, kIdle, "Start for 'transcribe' did not begin recording; staying idle"},
      {30, press("transcribe"), {"start:transcribe"}, kIdle, "Start for 'transcribe' did not begin recording; staying idle"},
  });
  action_->fail_start = false;
  run({{0, press("transcribe"), {"start:transcribe"}, kRecording, ""}});
}

// The thread: one consumer keeps each producer's order.
TEST_F(PipelineTest, ManyProducersKeepTheirOrder) {
  constexpr int kProducers = 4;
  constexpr int kInputs = 5000;
  // No table: every first press finds no action; the clock never moves, so
  // all later presses are dropped with a line naming them.
  app.replace_for_test(std::make_shared<ActionMap>(std::vector<ActionMap::Entry>{}));
  log::Capture capture;
  TranscriptionCoordinator coordinator(app, clock_);
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kInputs; ++i) {
          coordinator.send_input("p" + std::to_string(p) + ":" + std::to_string(i), "F9", true, false);
        }
      });
    }
  }
  coordinator.shutdown();  // handles everything queued, then ends
  std::vector<int> next(kProducers, 0);
  int handled = 0;
  for (const auto& r : capture.records()) {
    if (r.target != kCoordinatorLogTarget) continue;
    const auto open = r.message.find("'p");
    if (open == std::string::npos) continue;
    const auto colon = r.message.find(':', open);
    const int p = std::stoi(r.message.substr(open + 2, colon - open - 2));
    const int i = std::stoi(r.message.substr(colon + 1));
    ASSERT_EQ(i, next[p]) << "producer " << p << " out of order: " << r.message;
    ++next[p];
    ++handled;
  }
  EXPECT_EQ(handled, kProducers * kInputs);
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Transcription coordinator exited"));
}

class ThrowingAction final : public ShortcutAction {
 public:
  void start(platform::AppState& app, const std::string&, const std::string&) override {
    (void)app.require<std::vector<int>>();  // never registered
  }
  void stop(platform::AppState&, const std::string&, const std::string&) override {}
};

TEST_F(PipelineTest, AFailingActionEndsTheCoordinatorAndLaterSendsAreRefused) {
  app.replace_for_test(std::make_shared<ActionMap>(
      std::vector<ActionMap::Entry>{{"transcribe", std::make_shared<ThrowingAction>()}}));
  log::Capture capture;
  TranscriptionCoordinator coordinator(app, clock_);
  coordinator.send_input("transcribe", "F9", true, false);
  ASSERT_TRUE(eventually([&] { return capture.contains(spdlog::level::err, "Transcription coordinator panicked: "); }));
  for (const auto& r : capture.records()) {
    if (r.message.starts_with("Transcription coordinator panicked")) {
      EXPECT_EQ(r.message.find("vector"), std::string::npos) << "the failure's own text stays out: " << r.message;
    }
  }
  capture.clear();
  coordinator.send_input("transcribe", "F9", true, false);
  coordinator.send_cancel(true);
  coordinator.notify_processing_finished();
  int warnings = 0;
  for (const auto& r : capture.records()) {
    warnings += r.level == spdlog::level::warn && r.message == "Transcription coordinator channel closed";
  }
  EXPECT_EQ(warnings, 3);
}

}  // namespace
}  // namespace murmel::pipeline::testing
