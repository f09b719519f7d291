// SmoothedVad: onset, hangover and pre-roll over a scripted inner detector.
// Frame n carries the value n in every sample, so the returned samples tell
// which frames came back.
#include "audio/smoothed_vad.h"

#include <gtest/gtest.h>

#include "scripted_detector.h"

namespace murmel::audio {
namespace {

using testing::ScriptedDetector;
using testing::ScriptState;

struct VadRun {
  std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
  SmoothedVad vad;
  int frame_no = 0;

  explicit VadRun(std::string script, std::size_t prefill = 15, std::size_t hangover = 15, std::size_t onset = 2)
      : vad((state->script = std::move(script), std::make_unique<ScriptedDetector>(state)), prefill, hangover,
            onset) {}

  // Pushes the next frame; "-" for Noise, "E" for an error, else the frame
  // numbers returned, joined by commas.
  std::string push() {
    std::vector<float> frame(480, static_cast<float>(frame_no++));
    auto r = vad.push_frame(frame);
    if (!r) return "E";
    if (!r->is_speech()) return "-";
    std::string out;
    for (std::size_t i = 0; i < r->speech.size(); i += 480) {
      if (!out.empty()) out += ",";
      out += std::to_string(static_cast<int>(r->speech[i]));
    }
    return out;
  }
  std::vector<std::string> push_all() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < state->script.size(); ++i) out.push_back(push());
    return out;
  }
};

using Answers = std::vector<std::string>;

TEST(SmoothedVad, OnsetNeedsConsecutiveVoiceFramesAndReturnsThePreRoll) {
  struct Row {
    const char* what;
    std::string script;
    Answers expected;
  };
  const Row rows[] = {
      {"onset of two", "..vv", {"-", "-", "-", "0,1,2,3"}},
      {"interrupted onset restarts", "v.v", {"-", "-", "-"}},
      {"pre-roll holds at most 16 frames",
       "..................vv",
       {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-",
        "4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"}},
  };
  for (const auto& row : rows) {
    VadRun run(row.script);
    EXPECT_EQ(run.push_all(), row.expected) << row.what;
  }
}

TEST(SmoothedVad, HangoverKeepsFifteenFramesAfterTheLastVoice) {
  // Onset, then 15 silent frames still speech, the 16th noise.
  VadRun run("vv" + std::string(16, '.'));
  auto answers = run.push_all();
  EXPECT_EQ(answers[1], "0,1");
  for (int i = 2; i < 17; ++i) EXPECT_EQ(answers[i], std::to_string(i)) << i;
  EXPECT_EQ(answers[17], "-");

  // A voice frame inside the hangover sets it back to fifteen.
  VadRun again("vv" + std::string(10, '.') + "v" + std::string(16, '.'));
  auto more = again.push_all();
  for (int i = 2; i < 28; ++i) EXPECT_NE(more[i], "-") << i;
  EXPECT_EQ(more[28], "-");
}

TEST(SmoothedVad, ResetEmptiesThePreRoll) {
  VadRun run("....vv");
  for (int i = 0; i < 4; ++i) run.push();
  run.vad.reset();
  EXPECT_EQ(run.push(), "-");
  EXPECT_EQ(run.push(), "4,5");
  EXPECT_EQ(run.state->resets, 0) << "the inner detector keeps its own state";
}

// Speech that resumes soon after a pause must not hand back frames the last
// run already returned: the recording would hold them twice.
TEST(SmoothedVad, ResumedSpeechReturnsOnlyFramesNotReturnedBefore) {
  //            0-1 onset, 2-16 hangover, 17 ends it, 18 no voice, 19-20 onset again
  VadRun run("vv" + std::string(16, '.') + "." + "vv");
  auto answers = run.push_all();
  EXPECT_EQ(answers[17], "-");
  EXPECT_EQ(answers[20], "17,18,19,20");
}

TEST(SmoothedVad, InnerErrorsPassThroughAndLeaveTheStateAlone) {
  // An error between two voice frames neither breaks nor completes the onset.
  VadRun run("vev");
  EXPECT_EQ(run.push(), "-");
  EXPECT_EQ(run.push(), "E");
  // The recorder kept frame 1 itself, so the pre-roll starts after it.
  EXPECT_EQ(run.push(), "2");

  VadRun in_speech("vve" + std::string(16, '.'));
  auto answers = in_speech.push_all();
  EXPECT_EQ(answers[2], "E");
  for (int i = 3; i < 18; ++i) EXPECT_NE(answers[i], "-") << "hangover unchanged by the error, frame " << i;
  EXPECT_EQ(answers[18], "-");
}

TEST(SmoothedVad, IsVoiceReportsWhatPushFrameReturned) {
  auto state = std::make_shared<ScriptState>();
  state->script = ".vv";
  SmoothedVad vad(std::make_unique<ScriptedDetector>(state), 15, 15, 2);
  std::vector<float> frame(480, 0.0f);
  EXPECT_FALSE(vad.is_voice(frame).value());
  EXPECT_FALSE(vad.is_voice(frame).value());
  EXPECT_TRUE(vad.is_voice(frame).value());
}

}  // namespace
}  // namespace murmel::audio
