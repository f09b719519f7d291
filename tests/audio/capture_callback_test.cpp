// The capture callback: sample conversions, the mix to mono and the
// end-of-stream rule, driven directly as the audio thread would.
#include "audio/capture_callback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace murmel::audio {
namespace {

// Builds the same pieces the audio thread would use: a chunk channel, a shared stop flag, shared
// stats, and the CaptureCallback state. From these it makes the format-specific data callback, so
// tests can call it directly and read what it sent.
struct Harness {
  AudioChannel channel = util::make_channel<AudioChunk>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CaptureStats> stats = std::make_shared<CaptureStats>();
  std::shared_ptr<CaptureCallback> state;
  platform::InputDataCallback callback;

  Harness(platform::SampleFormat format, std::uint16_t channels)
      : state(std::make_shared<CaptureCallback>(channel, stop, channels, stats)),
        callback(make_data_callback(format, state)) {}

  template <class T>
  void deliver(std::vector<T> buffer) {
    // The count passed is the number of samples in the buffer, not frames; the callback splits it
    // into frames by the channel count.
    callback(buffer.data(), buffer.size());
  }

  // "S:<n>" for Samples of n values, "EOS" for EndOfStream.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    // try_recv does not block, so this empties whatever the callback has sent so far and stops at
    // the first empty read.
    while (auto chunk = channel->try_recv()) {
      out.push_back(chunk->is_end_of_stream() ? "EOS" : "S:" + std::to_string(chunk->samples.size()));
    }
    return out;
  }

  std::vector<float> next_samples() {
    auto chunk = channel->try_recv();
    // An empty vector stands for both "nothing sent" and "end of stream", so tests that need to
    // tell these apart use drain instead.
    if (!chunk || chunk->is_end_of_stream()) return {};
    return chunk->samples;
  }
};

// The integer formats scale by the negative limit. For I16 this gives 32767 / 32768 =
// 0.999969482421875 at the top. U8 is offset by 128 before scaling, so 255 gives 127 / 128 =
// 0.9921875. The I32 maximum, divided by 2^31, rounds to exactly 1.0 in float. F32 passes through,
// even outside ±1.
TEST(SampleConversion, MapsEachFormatOntoTheFloatRange) {
  struct Row {
    const char* what;
    float got;
    float expected;
  };
  const Row rows[] = {
      {"F32 unchanged", sample_to_float(0.25f), 0.25f},
      {"F32 out of range kept", sample_to_float(1.5f), 1.5f},
      {"I16 min", sample_to_float(std::int16_t{-32768}), -1.0f},
      {"I16 max", sample_to_float(std::int16_t{32767}), 0.999969482421875f},
      {"I32 min", sample_to_float(std::numeric_limits<std::int32_t>::min()), -1.0f},
      {"I32 max rounds to 1", sample_to_float(std::numeric_limits<std::int32_t>::max()), 1.0f},
      {"I8 min", sample_to_float(std::int8_t{-128}), -1.0f},
      {"I8 max", sample_to_float(std::int8_t{127}), 0.9921875f},
      {"U8 0", sample_to_float(std::uint8_t{0}), -1.0f},
      {"U8 128", sample_to_float(std::uint8_t{128}), 0.0f},
      {"U8 255", sample_to_float(std::uint8_t{255}), 0.9921875f},
  };
  for (const auto& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
}

TEST(CaptureCallback, MixesInterleavedChannelsToMonoAndDropsAnIncompleteFrame) {
  Harness stereo(platform::SampleFormat::I16, 2);
  stereo.deliver<std::int16_t>({32767, -32768, 16384, 16384});
  // Each frame is averaged. (32767, −32768) gives (0.999969482421875 − 1) / 2 =
  // −0.0000152587890625, and (16384, 16384) gives 0.5.
  EXPECT_EQ(stereo.next_samples(), (std::vector<float>{-0.0000152587890625f, 0.5f}));

  // With two channels, five samples make two whole frames; the fifth sample has no partner and is
  // dropped.
  stereo.deliver<std::int16_t>({100, 100, 200, 200, 300});  // five samples: two frames
  EXPECT_EQ(stereo.next_samples().size(), 2u);

  Harness three(platform::SampleFormat::F32, 3);
  three.deliver<float>({0.1f, 0.2f, 0.4f});
  // With three channels, the mono value is the plain mean of the three samples.
  EXPECT_EQ(three.next_samples(), (std::vector<float>{(0.1f + 0.2f + 0.4f) / 3.0f}));

  Harness mono(platform::SampleFormat::U8, 1);
  mono.deliver<std::uint8_t>({0, 128, 255});
  EXPECT_EQ(mono.next_samples(), (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));
}

// Even an empty buffer produces a chunk, one with zero samples.
TEST(CaptureCallback, EmptyBufferStillSendsEmptySamples) {
  Harness h(platform::SampleFormat::F32, 1);
  h.deliver<float>({});
  EXPECT_EQ(h.drain(), (std::vector<std::string>{"S:0"}));
}

// While the stop flag is set, only the first callback sends an end-of-stream marker and the others
// send nothing. Clearing the flag lets samples flow again, and the next stop sends exactly one new
// marker.
TEST(CaptureCallback, SendsOneEndOfStreamPerStopAndNothingWhileStopped) {
  Harness h(platform::SampleFormat::I32, 1);
  h.stop->store(true);
  for (int i = 0; i < 3; ++i) h.deliver<std::int32_t>({1, 2, 3});
  EXPECT_EQ(h.drain(), (std::vector<std::string>{"EOS"}));

  h.stop->store(false);
  h.deliver<std::int32_t>({1, 2, 3});
  h.stop->store(true);
  h.deliver<std::int32_t>({1, 2, 3});
  h.deliver<std::int32_t>({1, 2, 3});
  EXPECT_EQ(h.drain(), (std::vector<std::string>{"S:3", "EOS"}));
}

// Once the channel is closed, each send fails and is counted in the stats; the callback neither
// stops nor marks the stream as ended.
TEST(CaptureCallback, CountsFailedSendsWithoutStopping) {
  Harness h(platform::SampleFormat::I8, 1);
  h.channel->close();
  h.deliver<std::int8_t>({1});
  h.deliver<std::int8_t>({2});
  EXPECT_EQ(h.stats->failed_sends(), 2u);
}

// No callback exists for these four formats (I24, I64, U16 and F64), so a stream in them cannot be
// captured.
TEST(CaptureCallback, UncapturableFormatsHaveNoCallback) {
  auto state = std::make_shared<CaptureCallback>(util::make_channel<AudioChunk>(),
                                                 std::make_shared<std::atomic<bool>>(false), 1,
                                                 std::make_shared<CaptureStats>());
  for (auto f : {platform::SampleFormat::I24, platform::SampleFormat::I64, platform::SampleFormat::U16,
                 platform::SampleFormat::F64}) {
    EXPECT_FALSE(make_data_callback(f, state)) << platform::sample_format_name(f);
  }
}

}  // namespace
}  // namespace murmel::audio
