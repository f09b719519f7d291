// The transcription task through the real coordinator and actions: every way
// it can end gives exactly one ProcessingFinished, a hidden overlay and the
// idle tray; cancellation raced against the task's stop; the Chinese script.
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "pipeline/cancellation.h"
#include "pipeline/chinese_variant.h"
#include "pipeline/paste_service.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/transcription_task.h"
#include "pipeline_fixture.h"
#include "util/log.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for the paste service but throws on every call, so the transcription task itself fails
// after the text was produced.
class ThrowingPaste final : public PasteService {
 public:
  util::Status paste(std::string, std::chrono::steady_clock::time_point, PasteFinished) override {
    throw std::runtime_error("paste exploded");
  }
};

// One way a task can end, with its setup and the results it must leave behind.
struct Ending {
  // Also used as the suffix of the instantiated test's name.
  std::string name;
  // Runs before build(), so managers that read settings at construction see the change.
  std::function<void(PipelineTest&)> arrange;  // before the build
  std::function<void(PipelineTest&)> before_task;  // after the stop, before the task runs
  std::string line;                                // logged on this path
  // pasted and stored give the expected number of pastes and of history rows, each 0 or 1.
  bool pasted;
  bool stored;
};

class TaskEndings : public PipelineTest, public ::testing::WithParamInterface<Ending> {
 protected:
  // Press, let speech arrive, press again: the task is then held.
  void dictate(TranscriptionCoordinator& coordinator) {
    // The first press starts the recording. Waiting for the whole looped signal makes sure the
    // recording holds speech.
    coordinator.send_input("transcribe", "ctrl+space", true, false);
    ASSERT_TRUE(eventually([&] { return coordinator.stage().is_recording(); }));
    ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
    // Advancing one simulated second ends any clock wait that is shorter, such as the fixture's
    // 300ms sounds.
    clock_->advance(1s);
    // The second press stops the recording. With held tasks, the transcription task is then queued
    // and not yet run.
    coordinator.send_input("transcribe", "ctrl+space", true, false);
    ASSERT_TRUE(eventually([&] { return coordinator.stage().is_processing(); }));
  }
};

TEST_P(TaskEndings, EndWithOneFinishAndTheIdleLook) {
  const auto& ending = GetParam();
  if (ending.arrange) ending.arrange(*this);
  build(PipelineOptions::held());
  auto coordinator = std::make_shared<TranscriptionCoordinator>(app, clock_);
  app.manage(coordinator);
  ASSERT_NO_FATAL_FAILURE(dictate(*coordinator));
  // The change lands between the stop and the task, because the held task runs only inside
  // settle().
  if (ending.before_task) ending.before_task(*this);

  // The capture starts just before the task runs, so it holds only the lines logged on this path.
  log::Capture capture;
  settle();
  EXPECT_TRUE(capture.contains(ending.line)) << ending.line;
  EXPECT_TRUE(eventually([&] { return coordinator->finished_count() >= 1; }));
  // Shutting down before the count means a late second finish would still be caught.
  coordinator->shutdown();
  EXPECT_EQ(coordinator->finished_count(), 1u);
  EXPECT_TRUE(coordinator->stage().is_idle());
  EXPECT_FALSE(overlay_->visible());
  EXPECT_EQ(tray_->state(), TrayIconState::Idle);
  // The cancel binding's removal runs on a queue of its own and may land at any point.
  std::vector<std::string> looks;
  // Cancel entries are dropped. The last remaining change must then be either the idle tray or the
  // hidden overlay, because the two can land in either order.
  for (const auto& entry : timeline_->entries()) {
    if (!entry.starts_with("cancel:")) looks.push_back(entry);
  }
  ASSERT_FALSE(looks.empty());
  EXPECT_TRUE(looks.back() == "tray:Idle" || looks.back() == "overlay:hide") << looks.back();
  EXPECT_EQ(paste_->pasted().size(), ending.pasted ? 1u : 0u);
  EXPECT_EQ(history_rows().size(), ending.stored ? 1u : 0u);
  // When the text was both pasted and stored, the paste must equal the stored transcription_text.
  if (ending.pasted && ending.stored) {
    EXPECT_EQ(paste_->pasted()[0], history_rows()[0].first);
  }
  // The word from the scripted transcript may appear only below debug level. Any record at debug
  // or higher that contains it fails the test.
  for (const auto& r : capture.records()) {
    if (r.level >= spdlog::level::debug) {
      EXPECT_EQ(r.message.find("ditado"), std::string::npos) << "transcript above trace: " << r.message;
    }
  }
}

// NoSamples cancels the recording, so the task's stop gets nothing. PasteNotDelivered makes every
// main-loop post fail. TaskThrows swaps in ThrowingPaste after build(), so the failure comes from
// inside the task.
const Ending kEndings[] = {
    {"Pasted", nullptr, nullptr, "Transcription completed in ", true, true},
    {"NoSamples", nullptr, [](PipelineTest& t) { t.recorder_->cancel_recording(); },
     "No samples retrieved from recording stop", false, false},
    {"EngineError", nullptr,
     [](PipelineTest& t) {
       // The engine returns a failure result, which the task logs as a transcription error.
       t.engine_->answer([](std::span<const float>) -> util::Result<std::string> {
         return util::fail("inference error: boom");
       });
     },
     "Global Shortcut Transcription error: ", false, false},
    {"EngineThrows", nullptr,
     [](PipelineTest& t) {
       // The engine throws instead of returning. The task must still end with one finish and the
       // idle look.
       t.engine_->answer([](std::span<const float>) -> util::Result<std::string> {
         throw std::runtime_error("engine exploded");
       });
     },
     "Global Shortcut Transcription error: ", false, false},
    {"EmptyText", nullptr,
     [](PipelineTest& t) {
       // An empty transcript still logs completion, but it is neither pasted nor stored.
       t.engine_->answer([](std::span<const float>) -> util::Result<std::string> { return std::string(); });
     },
     "Transcription completed in ", false, false},
    {"PasteOff", [](PipelineTest& t) { t.set([](settings::AppSettings& s) { s.paste_text_to_active_window = false; }); },
     nullptr, "Text paste disabled by setting", false, true},
    {"PasteNotDelivered", nullptr, [](PipelineTest& t) { t.main_loop_.fail_posts(true); },
     "Failed to run paste on main thread: ", false, true},
    {"HistoryFails", nullptr,
     [](PipelineTest& t) {
       // Replaces the recordings folder with a plain file of the same name. Saving to history then
       // fails, while the paste before it still happens.
       const auto folder = t.history_->recordings_dir();
       fs::remove_all(folder);
       std::ofstream(folder) << "not a folder";
     },
     "Failed to save transcription to history: ", true, false},
    {"TaskThrows", nullptr,
     [](PipelineTest& t) { t.app.replace_for_test<PasteService>(std::make_shared<ThrowingPaste>()); },
     "Transcription task failed: paste exploded", false, true},
};

// Each case is named after its Ending's name.
INSTANTIATE_TEST_SUITE_P(Ends, TaskEndings, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return info.param.name; });

// Cancel and the task's stop race for the recording: exactly one gets it.
TEST_F(PipelineTest, CancelRacedAgainstStopHasOneWinner) {
  // Held tasks keep the runtime from running work of its own. Here the task is called directly on
  // the test thread.
  build(PipelineOptions::held());
  int cancel_wins = 0;
  int task_wins = 0;
  // Over 25 rounds either side may win. The win counts are only printed, because the test asserts
  // that each round has exactly one winner, not who wins.
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(recorder_->try_start_recording("transcribe").ok());
    const auto buffers = microphone_->buffers_delivered();
    // Sixty more buffers make sure the recording has samples, whichever side wins.
    ASSERT_TRUE(microphone_->wait_buffers(buffers + 60, 20s));
    // Snapshots taken before the race, so a lost round can be checked for no new engine run, paste
    // or history row.
    const int runs = engine_->runs.load();
    const auto pasted = paste_->pasted().size();
    const auto rows = history_rows().size();

    log::Capture capture;
    // The barrier releases the canceller and this thread together, so the cancel and the task's
    // stop really race.
    std::barrier start(2);
    {
      std::jthread canceller([&] {
        start.arrive_and_wait();
        cancel_current_operation(app);
      });
      start.arrive_and_wait();
      // The jthread's scope ends right after this call, which joins the canceller before settle().
      transcription_task(app, {"transcribe", recorder_, transcriber_, history_}, std::make_shared<FinishGuard>(app));
    }
    settle();
    const bool cancel_won = capture.contains("No samples retrieved from recording stop");
    const bool task_won = capture.contains("Recording stopped and samples retrieved in ");
    // Exactly one of the two log lines must appear: the cancel took the samples, or the task's
    // stop did.
    ASSERT_NE(cancel_won, task_won);
    if (cancel_won) {
      ++cancel_wins;
      EXPECT_EQ(engine_->runs.load(), runs);
      EXPECT_EQ(paste_->pasted().size(), pasted);
      EXPECT_EQ(history_rows().size(), rows);
    } else {
      ++task_wins;
    }
    EXPECT_FALSE(recorder_->is_recording());
  }
  std::cout << "cancel won " << cancel_wins << ", stop won " << task_wins << " of 25\n";
}

// Only the exact tags zh-Hans and zh-Hant convert. Lowercase zh-hans, plain zh and other languages
// return nullopt and log the debug skip line.
TEST(ChineseVariant, ConvertsOnlyTheExactLanguageTags) {
  struct Case {
    std::string language, text;
    std::optional<std::string> converted;
  };
  const std::vector<Case> cases = {
      {"zh-Hans", "繁體中文", "繁体中文"},
      {"zh-Hant", "软件", "軟體"},
      {"zh-hans", "繁體中文", std::nullopt},
      {"zh", "软件", std::nullopt},
      {"pt", "paciente", std::nullopt},
  };
  for (const auto& c : cases) {
    settings::AppSettings s;
    s.selected_language = c.language;
    log::Capture capture;
    EXPECT_EQ(maybe_convert_chinese_variant(s, c.text), c.converted) << c.language;
    if (!c.converted) {
      EXPECT_TRUE(capture.contains(spdlog::level::debug,
                                   "selected_language is not Simplified or Traditional Chinese; skipping translation"));
    } else {
      EXPECT_TRUE(capture.contains(spdlog::level::debug, "OpenCC translation completed. Input length: "));
    }
  }
}

// The third argument names the OpenCC configuration folder. A folder that does not exist fails
// setup, which is logged as an error, and returns nullopt, so the caller keeps the original text.
TEST(ChineseVariant, AMissingConfigurationKeepsTheText) {
  settings::AppSettings s;
  s.selected_language = "zh-Hans";
  log::Capture capture;
  EXPECT_EQ(maybe_convert_chinese_variant(s, "繁體中文", "/nonexistent/opencc"), std::nullopt);
  bool found = false;
  for (const auto& r : capture.records()) {
    found |= r.level == spdlog::level::err && r.message.starts_with("Failed to initialize OpenCC converter: ") &&
             r.message.ends_with(". Falling back to original transcription.");
  }
  EXPECT_TRUE(found);
}

// The engine's text is stored as transcription_text, and the converted text is both stored as
// post_processed_text and pasted.
TEST_F(PipelineTest, TheHistoryKeepsTheTextBeforeAndAfterConversion) {
  set([](settings::AppSettings& s) { s.selected_language = "zh-Hans"; });
  build(PipelineOptions::held());
  engine_->answer([](std::span<const float>) -> util::Result<std::string> { return std::string("繁體中文"); });
  transcriber_->initiate_model_load();
  ASSERT_TRUE(recorder_->try_start_recording("transcribe").ok());
  ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
  // The task runs on the test thread without a coordinator. settle() then drains what it queued.
  transcription_task(app, {"transcribe", recorder_, transcriber_, history_}, std::make_shared<FinishGuard>(app));
  settle();
  EXPECT_EQ(paste_->pasted(), std::vector<std::string>{"繁体中文"});
  const auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "繁體中文");
  EXPECT_EQ(rows[0].second, "繁体中文");
}

}  // namespace
}  // namespace murmel::pipeline::testing
