// The level meter: band ranges, the level mapping, smoothing and buffering.
#include "audio/audio_visualiser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "signal_helpers.h"

namespace murmel::audio {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// The bands start at the same frequency at both rates. Bin width is rate / 512, as in the tone
// test below. At 16 kHz, bin 12 is 12 × 31.25 = 375 Hz; at 48 kHz, bin 4 is 4 × 93.75 = 375 Hz.
// The top band ends at bin 128 (4000 Hz) and bin 42 (3937.5 Hz). At 48 kHz the first three bands
// all fall on bins 4 to 5.
TEST(AudioVisualiser, BandRangesAt16And48kHz) {
  const Ranges at16{{12, 13}, {13, 14}, {14, 16}, {16, 20}, {20, 24},  {24, 29},   {29, 34},   {34, 41},
                    {41, 49}, {49, 57}, {57, 67}, {67, 77}, {77, 88}, {88, 101}, {101, 114}, {114, 128}};
  const Ranges at48{{4, 5},   {4, 5},   {4, 5},   {5, 6},   {6, 8},   {8, 9},   {9, 11},  {11, 13},
                    {13, 16}, {16, 19}, {19, 22}, {22, 25}, {25, 29}, {29, 33}, {33, 38}, {38, 42}};
  EXPECT_EQ(AudioVisualiser::compute_bucket_ranges(16000), at16);
  EXPECT_EQ(AudioVisualiser::compute_bucket_ranges(48000), at48);
  // A low rate narrows the bands to Nyquist; ranges stay inside half the FFT.
  for (auto [start, end] : AudioVisualiser::compute_bucket_ranges(2000)) {
    EXPECT_LT(start, end);
    EXPECT_LE(end, 256u);
  }
}

TEST(AudioVisualiser, SmoothingSpreadsOneBandUpwardsMoreThanDownwards) {
  std::vector<float> levels(16, 0.0f);
  levels[7] = 1.0f;
  AudioVisualiser::smooth(levels);
  for (int b = 0; b <= 5; ++b) EXPECT_EQ(levels[b], 0.0f) << b;
  EXPECT_FLOAT_EQ(levels[6], 0.15f);
  EXPECT_FLOAT_EQ(levels[7], 0.7225f);
  EXPECT_FLOAT_EQ(levels[8], 0.108375f);
  EXPECT_NEAR(levels[9], 0.01626f, 1e-5);
  for (int b = 10; b <= 14; ++b) EXPECT_NEAR(levels[b], 0.15f * levels[b - 1], 1e-9) << b;
  EXPECT_EQ(levels[15], 0.0f);
}

// A constant 0.7 has energy only at bin 0, and no band range reaches bin 0. So a DC offset reads
// as silence, exactly like zeros.
TEST(AudioVisualiser, SilenceAndPureOffsetGiveZeroLevels) {
  AudioVisualiser v(16000);
  for (float value : {0.0f, 0.7f}) {
    auto levels = v.feed(std::vector<float>(512, value));
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 16u);
    for (float l : *levels) EXPECT_EQ(l, 0.0f) << "input " << value;
  }
}

// Results come only once 512 samples have gathered: 511 give nothing and one more completes the
// block. The block is then emptied, so a further 511 start from zero again.
TEST(AudioVisualiser, AnalysesEvery512SamplesAndDropsTheRest) {
  AudioVisualiser v(48000);
  EXPECT_FALSE(v.feed(std::vector<float>(511, 0.1f)));
  EXPECT_TRUE(v.feed(std::vector<float>(1, 0.1f)));
  EXPECT_FALSE(v.feed(std::vector<float>(511, 0.1f))) << "the buffer was emptied by the analysis";
  v.reset();
  EXPECT_FALSE(v.feed(std::vector<float>(511, 0.1f))) << "reset forgot the 511 gathered before";

  // One message of 1000 samples: one result from its first 512, the rest discarded.
  AudioVisualiser w(16000);
  // A 1000 Hz tone of 512 samples at amplitude 0.5, padded with 488 zeros to form one 1000-sample
  // message. The result must equal a fresh meter fed only the tone, so the zeros after sample 512
  // take no part in it.
  auto first = testing::tone(1000, 16000, 512, 0.5f);
  std::vector<float> message = first;
  message.resize(1000, 0.0f);
  auto from_message = w.feed(message);
  AudioVisualiser reference(16000);
  EXPECT_EQ(from_message, reference.feed(first));
  // Had the 488 leftover samples been kept, 511 more would pass 512 and yield a result; none
  // comes, so they were dropped.
  EXPECT_FALSE(w.feed(std::vector<float>(511, 0.0f)));
}

TEST(AudioVisualiser, ATonePeaksInItsOwnBand) {
  struct Row {
    std::uint32_t rate;
    std::size_t band;
  };
  for (const Row& row : {Row{16000, 0}, Row{16000, 7}, Row{16000, 15}, Row{48000, 9}, Row{48000, 15}}) {
    AudioVisualiser v(row.rate);
    const auto [start, end] = v.bucket_ranges()[row.band];
    const double bin_hz = row.rate / 512.0;
    // The tone sits at the middle of the band's bin range. For example, at 16 kHz band 7 spans
    // bins 34 to 41, so the tone is 31.25 × 37.5 = 1171.875 Hz.
    const double frequency = bin_hz * (start + (end - start) / 2.0);
    auto levels = v.feed(testing::tone(frequency, row.rate, 512, 0.5f));
    ASSERT_TRUE(levels);
    auto peak = std::max_element(levels->begin(), levels->end()) - levels->begin();
    EXPECT_EQ(static_cast<std::size_t>(peak), row.band) << row.rate << " Hz, " << frequency << " Hz tone";
    // Besides peaking in its band, the tone must reach above half scale there, and every level
    // stays within 0 to 1.
    EXPECT_GT((*levels)[row.band], 0.5f);
    for (float l : *levels) {
      EXPECT_GE(l, 0.0f);
      EXPECT_LE(l, 1.0f);
    }
  }
  // A quiet tone (-60 dB) stays below the display's floor.
  AudioVisualiser quiet(16000);
  // 0.001 is a thousandth of full scale.
  auto levels = quiet.feed(testing::tone(1000, 16000, 512, 0.001f));
  for (float l : *levels) EXPECT_EQ(l, 0.0f);
}

}  // namespace
}  // namespace murmel::audio
