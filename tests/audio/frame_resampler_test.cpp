// FrameResampler: 16 kHz frames of 480 samples from any device rate.
#include "audio/frame_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "signal_helpers.h"

namespace murmel::audio {
namespace {

struct Collected {
  std::vector<std::vector<float>> frames;
  FrameResampler::FrameSink sink() {
    return [this](std::span<const float> f) { frames.emplace_back(f.begin(), f.end()); };
  }
  std::vector<float> joined() const {
    std::vector<float> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
  }
};

TEST(FrameResampler, At16kHzCutsTheDeviceSamplesIntoFrames) {
  auto r = FrameResampler::create(16000);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value()->has_converter());
  std::vector<float> input(1000);
  std::iota(input.begin(), input.end(), 0.0f);
  Collected out;
  r.value()->push(std::span(input).first(300), out.sink());
  r.value()->push(std::span(input).subspan(300), out.sink());
  ASSERT_EQ(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[1].front(), 480.0f);
  EXPECT_EQ(r.value()->pending_samples(), 40u);

  r.value()->finish(out.sink());  // the rest, padded with zeros
  ASSERT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(out.frames[2][39], 999.0f);
  EXPECT_EQ(out.frames[2][40], 0.0f);
  EXPECT_EQ(out.frames[2][479], 0.0f);
  EXPECT_EQ(r.value()->pending_samples(), 0u);
}

TEST(FrameResampler, FinishPadsTheLastFrameAndCompletesAPartialBlock) {
  {
    auto r = FrameResampler::create(16000).value();
    Collected out;
    std::vector<float> two_hundred(200, 0.5f);
    r->push(two_hundred, out.sink());
    r->finish(out.sink());
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0][199], 0.5f);
    EXPECT_EQ(std::count(out.frames[0].begin(), out.frames[0].end(), 0.0f), 280);
  }
  {
    auto r = FrameResampler::create(48000).value();
    Collected out;
    auto input = testing::tone(440, 48000, 500);  // under one 1024-sample block
    r->push(input, out.sink());
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(r->buffered_input_samples(), 500u);
    r->finish(out.sink());
    EXPECT_EQ(r->buffered_input_samples(), 0u);
    ASSERT_FALSE(out.frames.empty());
    // 500 samples at 48 kHz are about 167 at 16 kHz: the tone is there.
    EXPECT_GT(testing::rms(std::span(out.frames[0]).first(160)), 0.2);
  }
}

TEST(FrameResampler, At48kHzBlocksYieldVaryingCountsAveragingAThird) {
  auto r = FrameResampler::create(48000).value();
  ASSERT_TRUE(r->has_converter());
  std::size_t total = 0;
  Collected out;
  std::vector<float> block(1024, 0.0f);
  const int blocks = 300;
  for (int i = 0; i < blocks; ++i) r->push(block, out.sink());
  total = out.frames.size() * 480 + r->pending_samples();
  // 1024 / 3 = 341.33 per block, less the converter's start-up delay.
  const double expected = blocks * 1024.0 / 3.0;
  EXPECT_NEAR(static_cast<double>(total), expected, 400.0);
}

// A tone at each device rate keeps its frequency and, with the flush, its
// length: the output covers the input to within one frame and the
// converter's delay.
TEST(FrameResampler, KeepsAToneFrequencyAndTheExpectedLengthAtEveryRate) {
  for (std::uint32_t rate : {8000u, 16000u, 22050u, 44100u, 48000u, 96000u}) {
    auto r = FrameResampler::create(rate).value();
    const std::size_t input_frames = rate;  // one second
    auto input = testing::tone(1000, rate, input_frames, 0.5f);
    Collected out;
    for (std::size_t i = 0; i < input.size(); i += 777) {
      r->push(std::span(input).subspan(i, std::min<std::size_t>(777, input.size() - i)), out.sink());
    }
    r->finish(out.sink());
    auto output = out.joined();
    EXPECT_EQ(output.size() % 480, 0u);
    const double expected = 16000.0;  // one second at 16 kHz
    // The padded last block can add up to 1024 input samples of zeros.
    const double padding = std::ceil(1024.0 * 16000.0 / rate);
    EXPECT_GE(static_cast<double>(output.size()), expected) << rate;
    EXPECT_LE(static_cast<double>(output.size()), expected + padding + 480 + 64) << rate;
    EXPECT_NEAR(testing::peak_frequency(std::span(output).subspan(1000, 12000), 16000), 1000.0, 10.0) << rate;
    EXPECT_NEAR(testing::rms(std::span(output).subspan(1000, 12000)), 0.5 / std::sqrt(2.0), 0.02) << rate;
  }
}

TEST(FrameResampler, RefusesARateOfZero) {
  auto r = FrameResampler::create(0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to create resampler");
}

}  // namespace
}  // namespace murmel::audio
