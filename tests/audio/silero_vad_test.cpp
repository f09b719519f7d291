// SileroVad and the hushgate runner: the real Silero v4 model on spoken
// Portuguese, silence and noise, and stand-in models for the threshold and
// for damaged outputs.
#include "audio/silero_vad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "audio/smoothed_vad.h"
#include "hushgate/silero_model.h"
#include "hushgate/zero_tensor.h"
#include "platform/fake/temp_paths.h"
#include "support/speech_maker.h"

namespace murmel::audio {
namespace {

// Every frame given to SileroVad must hold exactly this many samples, 30 ms at the 16000 Hz rate
// used here; other lengths are refused.
constexpr std::size_t kFrame = 480;

std::string standin(const char* name) { return std::string(AUDIO_VAD_STANDINS) + "/" + name; }

// Cuts a signal into whole frames of kFrame samples and drops the remainder: 16000 samples give 33
// frames (15840 samples), and the last 160 samples are never pushed.
std::vector<std::vector<float>> frames_of(const std::vector<float>& signal) {
  std::vector<std::vector<float>> out;
  for (std::size_t i = 0; i + kFrame <= signal.size(); i += kFrame) {
    out.emplace_back(signal.begin() + static_cast<std::ptrdiff_t>(i),
                     signal.begin() + static_cast<std::ptrdiff_t>(i + kFrame));
  }
  return out;
}

// Seeded with 7 on every call, so two calls with the same length and amplitude return identical
// samples.
std::vector<float> white_noise(std::size_t n, float amplitude) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> out(n);
  for (auto& x : out) x = dist(rng);
  return out;
}

class SileroOnRealModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is named after the process id so parallel test processes do not share it;
    // TearDownTestSuite rebuilds the same name to remove it.
    auto speech = test_support::make_portuguese_speech_float(
        "Paciente com dor abdominal há três dias, sem febre.", 16000,
        std::filesystem::temp_directory_path() / ("murmel-speech-" + std::to_string(::getpid())));
    ASSERT_TRUE(speech.ok()) << speech.error();
    // A heap copy shared by every test of the fixture and freed in TearDownTestSuite.
    speech_ = new std::vector<float>(std::move(speech.value()));
  }
  static void TearDownTestSuite() {
    delete speech_;
    speech_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("murmel-speech-" + std::to_string(::getpid())),
                                ec);
  }
  static std::vector<float>* speech_;
};
std::vector<float>* SileroOnRealModel::speech_ = nullptr;

// Each signal on a fresh detector: the model's recurrent state makes the
// step from digital silence into noise look like an onset for a few frames.
TEST_F(SileroOnRealModel, TellsSpeechFromSilenceAndNoise) {
  // Gives the share of frames that a newly created detector at threshold 0.3 marks as speech, or
  // -1 if creation fails; a failed push counts in the total but not as speech.
  auto speech_ratio = [&](const std::vector<float>& signal) {
    auto vad = SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
    EXPECT_TRUE(vad.ok()) << vad.error();
    if (!vad.ok()) return -1.0;
    std::size_t n = 0, total = 0;
    for (const auto& f : frames_of(signal)) {
      auto r = vad.value()->push_frame(f);
      EXPECT_TRUE(r.ok()) << r.error();
      n += r.ok() && r->is_speech();
      ++total;
    }
    return static_cast<double>(n) / static_cast<double>(total);
  };
  EXPECT_EQ(speech_ratio(std::vector<float>(16000, 0.0f)), 0.0) << "silence";
  // 48000 samples make exactly 100 frames, so staying under 0.05 allows at most four speech
  // frames.
  EXPECT_LT(speech_ratio(white_noise(48000, 0.02f)), 0.05) << "room noise";
  EXPECT_LT(speech_ratio(white_noise(48000, 0.3f)), 0.05) << "loud noise";
  EXPECT_GT(speech_ratio(*speech_), 0.5) << "speech";
}

TEST_F(SileroOnRealModel, SmoothedDetectorKeepsTheUtteranceAndDropsThePauses) {
  auto inner = SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
  ASSERT_TRUE(inner.ok());
  // The values that the scripted SmoothedVad tests name prefill, hangover and onset: 15, 15 and 2.
  SmoothedVad vad(std::move(inner.value()), 15, 15, 2);
  // Two seconds of quiet noise, the utterance, two more seconds of quiet noise.
  std::vector<float> signal = white_noise(32000, 0.002f);
  signal.insert(signal.end(), speech_->begin(), speech_->end());
  // white_noise reseeds on each call, so this tail repeats the leading noise sample for sample.
  auto tail = white_noise(32000, 0.002f);
  signal.insert(signal.end(), tail.begin(), tail.end());

  std::vector<float> kept;
  std::size_t first_kept_frame = SIZE_MAX, frame_no = 0;
  for (const auto& f : frames_of(signal)) {
    auto r = vad.push_frame(f);
    ASSERT_TRUE(r.ok()) << r.error();
    if (r->is_speech()) {
      if (first_kept_frame == SIZE_MAX) first_kept_frame = frame_no;
      // The first speech answer carries the pre-roll together with the current frame, so a single
      // push can add several frames.
      kept.insert(kept.end(), r->speech.begin(), r->speech.end());
    }
    ++frame_no;
  }
  ASSERT_NE(first_kept_frame, SIZE_MAX) << "no speech found";
  // The leading noise spans frames 0 to 66. Allowing 16 frames of pre-roll, the first speech frame
  // must be 51 or later, since 51 × 480 = 24480 reaches 32000 − 7680 = 24320.
  EXPECT_GE(first_kept_frame * kFrame, 32000u - 16 * kFrame) << "onset inside the leading pause";
  // Most of the utterance, at most the pre-roll and hangover of extra pause
  // around each run, and far less than the whole signal.
  EXPECT_GT(kept.size(), speech_->size() / 2);
  EXPECT_LT(kept.size(), signal.size() - 32000);
  EXPECT_EQ(kept.size() % kFrame, 0u);
}

TEST(SileroVad, RefusesFramesOfAnyOtherLengthWithoutTouchingTheState) {
  // Per the comments below, this model's probability is 0.1 times the number of frames it has run,
  // so each answer shows how many frames were accepted.
  auto vad = SileroVad::create(standin("vad_counts_frames.onnx"), 0.3f);
  ASSERT_TRUE(vad.ok()) << vad.error();
  std::vector<float> frame(480, 0.0f);
  EXPECT_FALSE(vad.value()->push_frame(frame)->is_speech());  // 0 frames run: p = 0
  // Frames that are one sample short, one sample long or empty must each be refused before they
  // reach the model.
  for (std::size_t n : {479u, 481u, 0u}) {
    auto r = vad.value()->push_frame(std::vector<float>(n, 0.0f));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "expected 480 samples, got " + std::to_string(n));
  }
  // p = 0.1 × frames run so far: the refused frames did not advance it.
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(vad.value()->push_frame(frame)->is_speech()) << i;
  // The frames before gave 0.1, 0.2 and 0.3. Since 0.3 equals the threshold and is not speech, the
  // fourth frame is the first one above it.
  EXPECT_TRUE(vad.value()->push_frame(frame)->is_speech()) << "fourth frame: p = 0.4";
}

TEST(SileroVad, ThresholdIsStrict) {
  struct Row {
    const char* model;
    bool speech;
  };
  // The rows expect a probability equal to the threshold, and one read as NaN, to be no voice;
  // only the model above the threshold gives speech.
  const Row rows[] = {{"vad_at_threshold.onnx", false}, {"vad_above_threshold.onnx", true}, {"vad_nan.onnx", false}};
  std::vector<float> frame(480, 0.0f);
  for (const auto& row : rows) {
    auto vad = SileroVad::create(standin(row.model), 0.3f);
    ASSERT_TRUE(vad.ok()) << row.model << ": " << vad.error();
    auto r = vad.value()->push_frame(frame);
    ASSERT_TRUE(r.ok()) << row.model << ": " << r.error();
    EXPECT_EQ(r->is_speech(), row.speech) << row.model;
    // is_voice runs the model on another frame and must give the same verdict.
    EXPECT_EQ(vad.value()->is_voice(frame).value(), row.speech) << row.model;
  }
}

TEST(SileroVad, DamagedModelsGiveErrorsNotCrashes) {
  struct Row {
    const char* model;
    const char* create_error;  // nullptr: loads, fails per frame
    const char* frame_error;
  };
  // A missing or wrongly typed cn output is refused at create; a short hn or an empty output only
  // shows once a frame is run.
  const Row rows[] = {
      {"vad_no_cn.onnx", "Failed to create VAD: model has no output \"cn\"", nullptr},
      {"vad_cn_double.onnx", "Failed to create VAD: model output \"cn\" is not a 32-bit float tensor", nullptr},
      {"vad_short_hn.onnx", nullptr, "Silero VAD error: output \"hn\" holds 64 values, expected 128"},
      {"vad_empty_output.onnx", nullptr, "Silero VAD error: output \"output\" holds no value"},
  };
  std::vector<float> frame(480, 0.0f);
  for (const auto& row : rows) {
    auto vad = SileroVad::create(standin(row.model), 0.3f);
    if (row.create_error) {
      ASSERT_FALSE(vad.ok()) << row.model;
      EXPECT_EQ(vad.error(), row.create_error);
      continue;
    }
    ASSERT_TRUE(vad.ok()) << row.model << ": " << vad.error();
    // Two pushes show that the error comes back on every frame, not only the first.
    for (int i = 0; i < 2; ++i) {
      auto r = vad.value()->push_frame(frame);
      ASSERT_FALSE(r.ok()) << row.model;
      EXPECT_EQ(r.error(), row.frame_error);
    }
  }
}

TEST(SileroVad, MissingOrInvalidModelFileFailsToCreate) {
  platform::fake::TempPaths paths;
  const auto missing = (paths.root() / "nowhere" / "silero_vad_v4.onnx").string();
  auto vad = SileroVad::create(missing, 0.3f);
  ASSERT_FALSE(vad.ok());
  EXPECT_EQ(vad.error(), "Failed to create VAD: File at `" + missing + "` does not exist");

  const auto garbage = paths.root() / "garbage.onnx";
  { std::ofstream(garbage) << "not a model"; }
  auto bad = SileroVad::create(garbage.string(), 0.3f);
  ASSERT_FALSE(bad.ok());
  // rfind at position 0 is a prefix test; the rest of the message comes from loading the file.
  EXPECT_EQ(bad.error().rfind("Failed to create VAD: ", 0), 0u) << bad.error();
}

TEST(ZeroTensor, IsZeroFilledInTheGivenShape) {
  // The data holds the product of the dimensions, 2 × 1 × 64 = 128 zeros; a zero dimension gives
  // no data.
  auto t = hushgate::make_zero_tensor({2, 1, 64});
  EXPECT_EQ(t.shape, (std::array<std::int64_t, 3>{2, 1, 64}));
  EXPECT_EQ(t.data, std::vector<float>(128, 0.0f));
  EXPECT_TRUE(hushgate::make_zero_tensor({0, 3, 5}).data.empty());
}

}  // namespace
}  // namespace murmel::audio
