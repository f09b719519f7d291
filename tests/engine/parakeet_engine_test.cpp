// The engine end to end: real ONNX Runtime sessions on the stand-in models.
#include "engine/parakeet_engine.h"

#include "standin.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sondrel {
namespace {

using test::Script;
using test::standin;
using test::waveform;

// Timestamps of tokens emitted on these frames.
std::vector<float> seconds(std::initializer_list<int> frames) {
  // Converts frame indices to seconds at 0.08 s per frame, the same rule the timestamp test
  // checks; for example, frame 3 gives about 0.24 s.
  std::vector<float> out;
  for (int t : frames) out.push_back(static_cast<float>(t) * 0.08f);
  return out;
}

// One engine on the golden stand-in for all decoding tests; loading is the
// slow part.
class GoldenEngine : public ::testing::Test {
 protected:
  // Loads the golden folder once for every test in the suite. The engine is moved out of the
  // result into a heap object that TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    auto loaded = ParakeetEngine::load(standin("golden"));
    ASSERT_TRUE(loaded.ok()) << loaded.error().to_string();
    engine_ = new ParakeetEngine(std::move(loaded).value());
  }
  // Deletes the shared engine and nulls the static, so no dangling pointer is left once the suite
  // ends.
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  // Looks up an id by exact token text, leading space included, through the linear scan in id_of.
  std::int32_t id(std::string_view text) { return test::id_of(*engine_, text); }
  // Scripts a waveform and transcribes it. A failure records a non-fatal error and yields an empty
  // TimedResult, so the test keeps running and its own expectations report the mismatch as well.
  TimedResult decode(const Script& script) {
    auto result = engine_->transcribe(waveform(script));
    EXPECT_TRUE(result.ok()) << result.error().to_string();
    return result.ok() ? std::move(result).value() : TimedResult{};
  }
  static ParakeetEngine* engine_;
};
ParakeetEngine* GoldenEngine::engine_ = nullptr;

// The table has 8193 entries, and the blank is the largest id, 8192; kBlank holds the same number
// for the scripts.
TEST_F(GoldenEngine, LoadsTheVocabularyWithTheBlankLast) {
  EXPECT_EQ(engine_->vocab_size(), 8193u);
  EXPECT_EQ(engine_->blank_id(), 8192);
  EXPECT_EQ(engine_->tokens()[8192], "<blk>");
  EXPECT_EQ(engine_->tokens()[static_cast<std::size_t>(id(" Hello"))], " Hello");
}

// emitted_by gives, per frame, how many tokens are due by its end. With 0, 2, 2, 4, the first two
// tokens come out on frame 1 and the last two on frame 3, so the timestamps are frames 1, 1, 3, 3
// times 0.08 s. The join drops the leading space and puts none before punctuation.
TEST_F(GoldenEngine, FourFramesDecodeToTheirTextAndTimestamps) {
  auto result = decode({.tokens = {id(" Hello"), id(","), id(" world"), id(".")}, .emitted_by = {0, 2, 2, 4}});
  EXPECT_EQ(result.text, "Hello, world.");
  EXPECT_EQ(result.tokens, (std::vector<std::string>{" Hello", ",", " world", "."}));
  EXPECT_EQ(result.timestamps, seconds({1, 1, 3, 3}));
}

// There are 26 frames: one token is due from frame 0, and the second becomes due only on the last
// frame, 25. So 25 × 0.08 gives exactly 2.0 s.
TEST_F(GoldenEngine, TimestampIsTheFrameTimesEightyMilliseconds) {
  std::vector<std::int32_t> emitted_by(26, 1);
  emitted_by.back() = 2;  // the second token on frame 25
  auto result = decode({.tokens = {id(" a"), id(" b")}, .emitted_by = emitted_by});
  EXPECT_EQ(result.text, "a b");
  ASSERT_EQ(result.timestamps.size(), 2u);
  EXPECT_EQ(result.timestamps[0], 0.0f);
  EXPECT_EQ(result.timestamps[1], 2.0f);
}

// Every case scripts the same id for all tokens, so only the timestamps show which frame emitted
// each one.
TEST_F(GoldenEngine, AFrameEmitsAtMostTenTokensThenMovesOn) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> emitted_by;
    std::vector<int> frames;  // frame of each emitted token
  };
  // In the second case twelve tokens are due on frame 0. The frame stops at ten, and the two still
  // owed come out on frame 1, giving ten timestamps of 0 and two of 0.08.
  const Case cases[] = {
      {"exactly ten", {10, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"twelve due on frame 0: two spill over", {12, 12, 12}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      // The count starts again after a blank: frame 1 may emit ten of its own.
      {"count reset by a blank", {5, 15, 15}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = c.frames.size();
    // count is both the number of tokens scripted and the number expected back; the text is that
    // many "a", because id("a") has no leading space.
    auto result = decode({.tokens = std::vector<std::int32_t>(count, id("a")), .emitted_by = c.emitted_by});
    EXPECT_EQ(result.text, std::string(count, 'a'));
    std::vector<float> expected;
    // Built the same way as seconds(), but from a vector, because each case holds its frames in
    // one.
    for (int t : c.frames) expected.push_back(static_cast<float>(t) * 0.08f);
    EXPECT_EQ(result.timestamps, expected);
  }
}

TEST_F(GoldenEngine, StatesAndPreviousTokenAreKeptAcrossBlanks) {
  // Blanks between every emission: a state replaced or reset on a blank, a
  // dropped second state or a wrong previous token makes the stand-in emit
  // other tokens or "<unk>".
  auto result = decode({.tokens = {id(" São"), id(" Paulo"), id(","), id(" dor"), id("!")},
                        .emitted_by = {0, 1, 1, 1, 3, 3, 4, 4, 4, 5}});
  EXPECT_EQ(result.text, "São Paulo, dor!");
  // Each token comes out on the first frame whose emitted_by reaches its position: 1 on frame 1, 3
  // on frame 4, 4 on frame 6 and 5 on frame 9.
  EXPECT_EQ(result.timestamps, seconds({1, 4, 4, 6, 9}));
}

// duration_score sets all five duration scores of every frame. Even at 100, far above a token's
// 10, the same tokens come out on the same frames, 0 and 1.
TEST_F(GoldenEngine, DurationScoresAreIgnoredEvenWhenTheyAreTheLargest) {
  for (float duration : {0.0f, 5.0f, 100.0f}) {
    auto result = decode({.tokens = {id(" Hello"), id(".")}, .emitted_by = {1, 2, 2}, .duration_score = duration});
    EXPECT_EQ(result.text, "Hello.") << duration;
    EXPECT_EQ(result.timestamps, (std::vector<float>{0.0f, 0.08f})) << duration;
  }
}

TEST_F(GoldenEngine, OnEqualScoresTheLaterIndexWins) {
  // A tie with a lower id keeps the scripted token; a tie with the blank
  // (the last id) makes every step a blank.
  const std::int32_t hello = id(" Hello");
  const std::int32_t world = id(" world");
  ASSERT_LT(hello, world);
  // world is scripted and hello ties with it; hello has the lower id, so world is still emitted.
  auto lower = decode({.tokens = {world}, .emitted_by = {1, 1}, .tie = hello});
  EXPECT_EQ(lower.text, "world");
  // Here the tying id is the higher one, so world replaces the scripted hello in the output.
  auto higher = decode({.tokens = {hello}, .emitted_by = {1, 1}, .tie = world});
  EXPECT_EQ(higher.tokens, (std::vector<std::string>{" world"}));
  // The blank ties on both frames and, as the last id, wins each step, so nothing is emitted and
  // no timestamp is produced.
  auto blank = decode({.tokens = {hello}, .emitted_by = {1, 1}, .tie = test::kBlank});
  EXPECT_EQ(blank.text, "");
  EXPECT_TRUE(blank.timestamps.empty());
}

TEST_F(GoldenEngine, ANaNScoreIsTakenWhenReachedAndLosesToTheNextValue) {
  const std::int32_t hello = id(" Hello");  // a low id
  // NaN above the scripted token: the scan restarts after it, where the blank
  // ties everything else at 0 and, being last, wins.
  auto above = decode({.tokens = {hello}, .emitted_by = {1, 1}, .nan = 100});
  EXPECT_EQ(above.text, "");
  // NaN below it changes nothing.
  auto below = decode({.tokens = {id(" world")}, .emitted_by = {1, 1}, .nan = 0});
  EXPECT_EQ(below.text, "world");
  // NaN on the blank itself, the last token score: chosen, so a blank.
  auto on_blank = decode({.tokens = {hello}, .emitted_by = {0, 1}, .nan = test::kBlank});
  EXPECT_EQ(on_blank.text, "");
}

// 100 samples is fewer than the 128 of one frame, so both sizes give zero encoder frames. That is
// an empty success, not an error.
TEST_F(GoldenEngine, NoFramesGiveAnEmptyResult) {
  for (std::size_t samples : {0u, 100u}) {  // 100 samples: less than one frame
    auto result = engine_->transcribe(std::vector<float>(samples, 0.0f));
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    EXPECT_EQ(result->text, "");
    EXPECT_TRUE(result->tokens.empty());
    EXPECT_TRUE(result->timestamps.empty());
  }
}

// Each waveform is three frames, 384 samples. The rows are laid end to end in one buffer, and
// lengths gives each row's valid sample count.
TEST_F(GoldenEngine, ABatchGivesOneResultPerRowEachWithFreshStates) {
  auto first = waveform({.tokens = {id(" Hello"), id(",")}, .emitted_by = {1, 2, 2}});
  auto second = waveform({.tokens = {id(" world"), id(".")}, .emitted_by = {0, 0, 2}});
  // The second row is shorter: its valid length stops before the last frame.
  auto short_row = waveform({.tokens = {id(" é"), id(" a")}, .emitted_by = {1, 2, 2}});
  std::vector<float> batch;
  for (const auto* row : {&first, &second, &short_row}) batch.insert(batch.end(), row->begin(), row->end());
  // The third row's 128 samples cover only frame 0, so only " é", due there, is emitted; " a" is
  // due on frame 1 and is cut off.
  const std::vector<std::int64_t> lengths{384, 384, 128};

  auto results = engine_->transcribe_samples(batch, lengths);
  ASSERT_TRUE(results.ok()) << results.error().to_string();
  ASSERT_EQ(results->size(), 3u);
  EXPECT_EQ((*results)[0].text, "Hello,");
  EXPECT_EQ((*results)[1].text, "world.");
  // Both of the second row's tokens become due on frame 2. The row is decoded from fresh states,
  // so nothing carries over from the first row.
  EXPECT_EQ((*results)[1].timestamps, seconds({2, 2}));
  EXPECT_EQ((*results)[2].text, "é");
}

// Two rows of 150 samples account for 300 samples, not 301, so the call fails with an Inference
// error.
TEST_F(GoldenEngine, WaveformsThatDoNotFillTheRowsAreRefused) {
  std::vector<float> samples(301, 0.0f);
  std::vector<std::int64_t> lengths{150, 150};
  auto results = engine_->transcribe_samples(samples, lengths);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error().kind(), EngineError::Kind::Inference);
}

// This folder resolves the encoder to its int8 file and the decoder to its plain file. One info
// line and one fallback warning are expected.
TEST(ParakeetEngineLoad, PrefersTheInt8FileAndFallsBackToThePlainOne) {
  murmel::log::Capture logs;
  auto folder = standin("int8_and_plain");
  auto engine = ParakeetEngine::load(folder);
  ASSERT_TRUE(engine.ok()) << engine.error().to_string();

  const auto encoder = quoted(folder / "encoder-model.int8.onnx");
  const auto decoder = quoted(folder / "decoder_joint-model.int8.onnx");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Loading int8 model: " + encoder));
  EXPECT_TRUE(logs.contains(spdlog::level::warn,
                            "int8 model not found at " + decoder + ", falling back to decoder_joint-model.onnx"));
  bool targeted = false;
  // rfind(..., 0) == 0 is a prefix test, and the last matching record decides the value of
  // targeted.
  for (const auto& record : logs.records())
    if (record.message.rfind("Loading int8 model", 0) == 0) targeted = record.target == "sondrel::onnx::session";
  EXPECT_TRUE(targeted);

  // The plain encoder of this folder decodes nothing; the int8 one decodes.
  auto result = engine->transcribe(waveform({.tokens = {test::id_of(*engine, " Hello")}, .emitted_by = {1}}));
  ASSERT_TRUE(result.ok()) << result.error().to_string();
  EXPECT_EQ(result->text, "Hello");
}

TEST(ParakeetEngineLoad, LogsTheVocabularyAndEveryDeclaredInputAndOutput) {
  murmel::log::Capture logs;
  auto folder = standin("golden");
  ASSERT_TRUE(ParakeetEngine::load(folder).ok());
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Loaded 8193 vocab tokens from " + quoted(folder / "vocab.txt")));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Loaded vocabulary with 8193 tokens, blank_idx=8192"));
  // Each kind of line is checked for its target; a record that matches none of the three patterns
  // is not checked.
  for (const auto& record : logs.records()) {
    if (record.message.find("vocab tokens from") != std::string::npos) {
      EXPECT_EQ(record.target, "sondrel::decode::tokens");
    }
    if (record.message.find("Loaded vocabulary with") != std::string::npos) {
      EXPECT_EQ(record.target, "sondrel::onnx::parakeet");
    }
    if (record.message.rfind("Model ", 0) == 0) {
      EXPECT_EQ(record.target, "sondrel::onnx::session");
    }
  }
  // In these shapes, -1 marks a dynamic axis.
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Model input: name=waveforms, type=tensor(float)[-1, -1]"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Model input: name=input_states_2, type=tensor(float)[1, -1, 4]"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Model output: name=encoded_lengths, type=tensor(int64)[-1]"));
}

// Each case works in a subfolder named after the file it removes, filled with a fresh copy of
// golden.
TEST(ParakeetEngineLoad, MissingFilesFailWithTheRightErrorAndStopTheLoad) {
  test::TempDir temp;
  struct Case {
    const char* remove;
    EngineError::Kind kind;
    const char* text;
    bool vocabulary_read;
  };
  // vocabulary_read is false in every case. A missing model file stops the load before vocab.txt
  // is read, and a missing vocab.txt fails before any count is logged.
  const Case cases[] = {
      {"encoder-model.int8.onnx", EngineError::Kind::Inference, "inference error: ", false},
      {"nemo128.onnx", EngineError::Kind::Inference, "inference error: ", false},
      {"vocab.txt", EngineError::Kind::Io, "No such file or directory", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    auto folder = temp.path() / c.remove;
    std::filesystem::create_directories(folder);
    // The folder already exists, so the recursive copy puts golden's files inside it rather than
    // creating it.
    std::filesystem::copy(standin("golden"), folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder / c.remove);
    murmel::log::Capture logs;
    auto engine = ParakeetEngine::load(folder);
    ASSERT_FALSE(engine.ok());
    EXPECT_EQ(engine.error().kind(), c.kind);
    EXPECT_NE(engine.error().to_string().find(c.text), std::string::npos) << engine.error().to_string();
    EXPECT_EQ(logs.contains("vocab tokens"), c.vocabulary_read);
  }
}

// Without the int8 encoder, resolution falls back to the plain name, and the error names that
// plain file.
TEST(ParakeetEngineLoad, AnEncoderMissingInBothFormsNamesThePlainFile) {
  test::TempDir temp;
  auto folder = temp.copy_of("golden");
  std::filesystem::remove(folder / "encoder-model.int8.onnx");
  auto engine = ParakeetEngine::load(folder);
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error().kind(), EngineError::Kind::Inference);
  EXPECT_NE(engine.error().message().find("encoder-model.onnx"), std::string::npos) << engine.error().message();
}

// The two lines carry ids 5 and 3 and no blank. The table is sized 5 + 1 = 6 and logged, and only
// then does the load fail.
TEST(ParakeetEngineLoad, AVocabularyWithoutBlankFailsAfterReadingIt) {
  test::TempDir temp;
  auto folder = temp.copy_of("golden");
  test::write_file(folder / "vocab.txt", "\xE2\x96\x81the 5\na 3\n");
  murmel::log::Capture logs;
  auto engine = ParakeetEngine::load(folder);
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error().kind(), EngineError::Kind::Io);
  EXPECT_EQ(engine.error().to_string(), "Missing <blk> token in vocabulary");
  EXPECT_TRUE(logs.contains("Loaded 6 vocab tokens from "));
}

// Damaged models: each fails every transcription with a precise inference
// error before any buffer of the faulty output is read.
TEST(ParakeetEngineDamagedModels, FailWithTheirErrorText) {
  struct Case {
    const char* variant;
    const char* text;
  };
  const Case cases[] = {
      {"missing_state_input", "inference error: Missing input: input_states_2"},
      {"missing_output", "inference error: Missing output: features_lens"},
      {"wrong_output_type", "inference error: Output encoded_lengths has element type int32, expected int64"},
      {"long_encoded_length", "inference error: Encoded length 3 exceeds the 2 frames of the encoder output"},
      {"dynamic_state",
       "inference error: Decoder state input_states_1 needs fixed first and third axes, the model declares [-1, -1, "
       "8]"},
      {"flat_state", "inference error: Decoder state input_states_2 needs 3 axes, the model declares [1, 4]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    auto engine = ParakeetEngine::load(standin(c.variant));
    ASSERT_TRUE(engine.ok()) << engine.error().to_string();
    // Each variant must fail both with two frames and with none, so the error does not depend on
    // there being audio to decode.
    for (std::int32_t frames : {2, 0}) {
      // The encoded-length variant is skipped at zero frames, because its expected text names the
      // 2 frames of a two-frame run.
      if (frames == 0 && std::string_view(c.variant) == "long_encoded_length") continue;
      auto result = engine->transcribe(waveform({.tokens = {3}, .emitted_by = std::vector<std::int32_t>(frames, 1)}));
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind(), EngineError::Kind::Inference);
      EXPECT_EQ(result.error().to_string(), c.text);
    }
  }
}

// Cuda and Rocm warn 3 times, once per session the load creates; the other choices do not warn.
// All five choices must still decode on the CPU.
TEST(ParakeetEngineAccelerator, EveryChoiceLoadsAndDecodesOnTheCpu) {
  struct Case {
    OrtAccelerator accelerator;
    int warnings;  // one per session created
  };
  const Case cases[] = {{OrtAccelerator::Auto, 0},     {OrtAccelerator::Cpu, 0}, {OrtAccelerator::Cuda, 3},
                        {OrtAccelerator::DirectMl, 0}, {OrtAccelerator::Rocm, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.accelerator)));
    set_ort_accelerator(c.accelerator);
    murmel::log::Capture logs;
    auto engine = ParakeetEngine::load(standin("golden"));
    // The accelerator is reset to Auto right after the load, before any ASSERT, so a failing case
    // does not leave a non-default value for later tests.
    set_ort_accelerator(OrtAccelerator::Auto);
    ASSERT_TRUE(engine.ok()) << engine.error().to_string();
    int warnings = 0;
    for (const auto& record : logs.records())
      if (record.message.find("acceleration is not available in this build") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, c.warnings);
    auto result = engine->transcribe(waveform({.tokens = {test::id_of(*engine, " Hello")}, .emitted_by = {1}}));
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    EXPECT_EQ(result->text, "Hello");
  }
}

}  // namespace
}  // namespace sondrel
