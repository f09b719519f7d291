// The history task's clipboard work: the recording is copied only once the
// dictation's text paste has finished (the paste restores the clipboard), at
// once when nothing is pasted, and the audio paste follows a successful copy
// on the main thread.
#include <gtest/gtest.h>

#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/transcription_task.h"
#include "pipeline_fixture.h"
#include "platform/fake/fake_input_simulator.h"
#include "util/log.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;

bool has_file_list(const platform::fake::FakeClipboard& clipboard) {
  for (const auto& op : clipboard.operations()) {
    if (op.starts_with("write_file_list:")) return true;
  }
  return false;
}

class HistoryTaskTest : public PipelineTest {
 protected:
  // One dictation through the task, on this thread; its history task and
  // the paste then run (the paste on the fixture's main thread).
  void dictate() {
    transcriber_->initiate_model_load();
    ASSERT_TRUE(recorder_->try_start_recording("transcribe").ok());
    ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
    transcription_task(app, {"transcribe", recorder_, transcriber_, history_}, std::make_shared<FinishGuard>(app));
    settle();
  }
};

TEST_F(HistoryTaskTest, TheRecordingIsCopiedOnlyAfterTheTextPasteHasFinished) {
  build(PipelineOptions::held());
  // The paste job holds the main thread until the history is saved and then
  // a while longer: a copy that does not wait for the paste lands meanwhile.
  bool copied_during_paste = false;
  paste_->on_paste([&](const std::string&) {
    if (!events_->wait_for("history-updated", 1, 20s)) ADD_FAILURE() << "history never saved";
    copied_during_paste = eventually([&] { return has_file_list(*clipboard_); }, 500ms);
  });
  log::Capture capture;
  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_FALSE(copied_during_paste);
  EXPECT_TRUE(has_file_list(*clipboard_));
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Audio file copied to clipboard: "));
  EXPECT_FALSE(capture.contains("Paste did not finish"));
}

// Nothing to wait for: no paste asked, or the paste never reached the main
// thread. Waiting would hold the copy for the whole limit and then warn.
TEST_F(HistoryTaskTest, WithPasteOffTheRecordingIsCopiedAtOnce) {
  set([](settings::AppSettings& s) { s.paste_text_to_active_window = false; });
  build(PipelineOptions::held());
  log::Capture capture;
  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(paste_->pasted().empty());
  EXPECT_TRUE(has_file_list(*clipboard_));
  EXPECT_FALSE(capture.contains("Paste did not finish"));
}

TEST_F(HistoryTaskTest, WithAPasteRefusedByTheMainLoopTheRecordingIsCopiedAtOnce) {
  build(PipelineOptions::held());
  main_loop_.fail_posts(true);
  log::Capture capture;
  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to run paste on main thread: "));
  EXPECT_TRUE(has_file_list(*clipboard_));
  EXPECT_FALSE(capture.contains("Paste did not finish"));
}

// The audio paste: posted to the main loop after the copy and its line,
// Control+V once the main thread runs it; nothing when there is no copy.
TEST_F(PipelineTest, TheAudioPasteFollowsASuccessfulCopyOnTheMainThread) {
  struct Case {
    std::string name;
    bool copy, paste_audio;
    bool clipboard_held;  // another application keeps the clipboard
    bool loop_refuses;
    bool copied, audio_pasted;
  };
  const Case cases[] = {
      {"copy and paste", true, true, false, false, true, true},
      {"copy only", true, false, false, false, true, false},
      {"paste alone does nothing", false, true, false, false, false, false},
      {"failed copy, no paste", true, true, true, false, false, false},
      {"loop refuses the job", true, true, false, true, true, false},
  };
  build(PipelineOptions::held());
  set([](settings::AppSettings& s) { s.paste_delay_ms = 0; });
  auto simulator = std::make_shared<platform::fake::FakeInputSimulator>();
  app.manage(std::make_shared<paste::InputSimulatorState>(simulator));
  auto loop = std::make_shared<platform::ManualMainLoop>();  // this thread is its main thread
  app.replace_for_test<platform::MainLoop>(loop);
  const auto speech = looping_speech(paths_.root());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard_->hold_by_other_application(false);
    ASSERT_TRUE(clipboard_->write_text("before").ok());
    clipboard_->hold_by_other_application(c.clipboard_held);
    loop->fail_posts(c.loop_refuses);
    const auto keys_before = simulator->transitions().size();
    log::Capture capture;

    HistoryTaskInputs inputs;
    inputs.history = history_;
    inputs.samples = speech;
    inputs.transcription_text = "paciente";
    inputs.copy_audio_to_clipboard = c.copy;
    inputs.paste_audio_to_active_window = c.paste_audio;
    post_transcription_history_task(app, std::move(inputs));

    EXPECT_EQ(std::holds_alternative<std::vector<fs::path>>(clipboard_->content()), c.copied);
    EXPECT_EQ(capture.contains(spdlog::level::info, "Audio file copied to clipboard: "), c.copied);
    EXPECT_EQ(capture.contains(spdlog::level::err, "Failed to copy audio to clipboard: "), c.clipboard_held);
    EXPECT_EQ(simulator->transitions().size(), keys_before) << "the paste waits for the main thread";
    EXPECT_EQ(loop->pending(), c.audio_pasted ? 1u : 0u);

    loop->run_pending();
    const auto all = simulator->transitions();
    const std::vector<std::string> keys(all.begin() + static_cast<std::ptrdiff_t>(keys_before), all.end());
    const std::vector<std::string> ctrl_v{"Control down", "V down", "V up", "Control up"};
    EXPECT_EQ(keys, c.audio_pasted ? ctrl_v : std::vector<std::string>{});
    EXPECT_EQ(capture.contains(spdlog::level::info, "Audio auto-pasted to active window"), c.audio_pasted);
    EXPECT_FALSE(capture.contains("Failed to auto-paste audio")) << "a refused job is dropped without a line";
  }
  clipboard_->hold_by_other_application(false);
}

}  // namespace
}  // namespace murmel::pipeline::testing
