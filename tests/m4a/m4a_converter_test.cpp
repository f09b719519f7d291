/*
 * Tests the steps of the WAV-to-M4A path: resampling to 44100 Hz, peak normalisation and its log
 * lines, reading WAV samples of several formats, and convert_wav_to_m4a driven by ScriptedEncoder
 * instead of a real AAC encoder. ScriptedEncoder keeps what it was given and its failure switches
 * in static members, so reset() runs before a conversion. One test builds its expectation from
 * read_wav_samples, resample_to_44100 and peak_normalize, and checks that the conversion feeds the
 * encoder the same samples.
 */
#include "history/m4a/m4a_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "util/log.h"
#include "wav_fixtures.h"

using namespace murmel::history::m4a;
namespace util = murmel::util;

TEST(ResampleTo44100, LengthsAndEdgeValues) {
  struct Case {
    std::size_t n;
    std::uint32_t rate;
    std::size_t expected;
  };
  // One input sample gives 1 * 44100 / 16000 = 2.76, truncated to 2 output samples.
  for (const Case& c : {Case{20000, 16000, 55125}, Case{16000, 16000, 44100}, Case{1, 16000, 2},
                        Case{0, 16000, 0},
                        // n / (48000 / 44100) in doubles is 44099.99..., truncated
                        Case{48000, 48000, 44099}}) {
    std::vector<std::int16_t> in(c.n, 7);
    EXPECT_EQ(resample_to_44100(in, c.rate).size(), c.expected) << c.n << " @ " << c.rate;
  }
  // A lone sample is repeated rather than interpolated toward zero.
  EXPECT_EQ(resample_to_44100(std::vector<std::int16_t>{-300}, 16000), (std::vector<std::int16_t>{-300, -300}));
  // Linear interpolation, truncated toward zero: 0 -> 100 at ratio 16000/44100.
  auto out = resample_to_44100(std::vector<std::int16_t>{0, 100}, 16000);
  // 2 * 44100 / 16000 = 5.51, so 5 samples.
  ASSERT_EQ(out.size(), 5u);
  // Output index 1 lies 1 * 16000 / 44100 = 0.3628 of the way from 0 to 100, so 36.28 truncates to
  // 36.
  EXPECT_EQ(out[1], 36);  // 100 * 0.3628...
  // Output index 3 lies at input position 1.088, beyond the last sample.
  EXPECT_EQ(out[3], 100) << "past the end the last sample repeats";
}

TEST(PeakNormalize, GainRulesAndTheirLogLines) {
  murmel::log::Capture logs;
  struct Case {
    std::vector<std::int16_t> in;
    std::vector<std::int16_t> out;
    std::string log;
  };
  // The cases bracket the cut-off: a peak of 28086 is left alone, while 28085 is scaled to 29490.
  // A peak of 1 maps -1 to -29490. -32768 checks that the peak is taken as a magnitude, 32768, and
  // only that part of the log line is matched.
  const std::vector<Case> cases{
      {{0, 0, 0}, {0, 0, 0}, "Peak normalize: skipped (silence)"},
      {{}, {}, "Peak normalize: skipped (silence)"},
      {{28086, -5}, {28086, -5}, "Peak normalize: skipped (peak=28086, gain=1.05x \u2014 already loud)"},
      {{28085, -28085}, {29490, -29490}, "Peak normalize: applied (peak=28085, gain=1.05x)"},
      {{-1, 0}, {-29490, 0}, "Peak normalize: applied (peak=1, gain=29490.30x)"},
      {{-32768, 100}, {-32768, 100}, "peak=32768"},
  };
  for (const auto& c : cases) {
    // Cleared per case so that contains() sees only the lines of this case.
    logs.clear();
    EXPECT_EQ(peak_normalize(c.in), c.out) << c.log;
    EXPECT_TRUE(logs.contains(c.log)) << c.log;
  }
}

TEST(ReadWavSamples, FormatsAreTakenInFileOrderAsOneChannel) {
  m4a_test::TempDir dir;
  std::uint32_t rate = 0;

  m4a_test::write_wav_f32(dir.path / "f.wav",
                          {1.0f, -1.0f, 0.5f, 2.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), -0.99999f}, 16000);
  auto f = read_wav_samples(dir.path / "f.wav", &rate);
  ASSERT_TRUE(f.ok()) << f.error();
  // The samples show symmetric scaling by 32767 with truncation (0.5 gives 16383, -0.99999 gives
  // -32766), clamping of values beyond ±1 to the int16 range, and NaN read as 0.
  EXPECT_EQ(*f, (std::vector<std::int16_t>{32767, -32767, 16383, 32767, -32768, 0, -32766}));

  m4a_test::write_wav_u8(dir.path / "u8.wav", {0, 128, 255, 1}, 8000);
  auto u8 = read_wav_samples(dir.path / "u8.wav", &rate);
  ASSERT_TRUE(u8.ok()) << u8.error();
  // Unsigned 8-bit samples are centred at 128, so each value comes back minus 128.
  EXPECT_EQ(*u8, (std::vector<std::int16_t>{-128, 0, 127, -127}));
  EXPECT_EQ(rate, 8000u);

  m4a_test::write_wav_i16(dir.path / "st.wav", {1, -2, 3, -4}, 44100, 2);
  auto st = read_wav_samples(dir.path / "st.wav", &rate);
  ASSERT_TRUE(st.ok());
  // Two channels come back interleaved in file order, not mixed down.
  EXPECT_EQ(*st, (std::vector<std::int16_t>{1, -2, 3, -4}));
}

TEST(ReadWavSamples, BrokenFilesGiveAnErrorNotACrash) {
  m4a_test::TempDir dir;
  std::uint32_t rate = 0;
  // A header rate of 4000 or 384000 Hz must fail just like a missing file, and every failure keeps
  // the same error prefix.
  m4a_test::write_raw_wav(dir.path / "slow.wav", 4000, std::string(8, '\0'));
  m4a_test::write_raw_wav(dir.path / "fast.wav", 384000, std::string(8, '\0'));
  // The length argument is needed because the literal holds NUL bytes that would otherwise end the
  // string early.
  std::ofstream(dir.path / "truncated.wav", std::ios::binary) << std::string("RIFF\x10\0\0\0WAVEfmt ", 16);
  for (const char* name : {"missing.wav", "truncated.wav", "slow.wav", "fast.wav"}) {
    auto r = read_wav_samples(dir.path / name, &rate);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().rfind("Failed to open WAV: ", 0), 0u) << r.error();
  }
}

namespace {

// Records what the conversion hands the encoder, and fails on request.
struct ScriptedEncoder : AacEncoder {
  // These are static so they can be read after convert_wav_to_m4a has destroyed the encoder it
  // built through make().
  static inline std::vector<std::vector<std::int16_t>> chunks;
  static inline std::string fail_open, fail_encode;

  util::Status open(const AacEncoderParams& p) override {
    // Any parameters other than 44100 Hz, 64000 and one channel fail, so a successful conversion
    // shows it asked for exactly these.
    if (p.sample_rate != 44100 || p.bitrate != 64000 || p.channels != 1) return util::fail("bad params");
    if (!fail_open.empty()) return util::fail(fail_open);
    return {};
  }
  // The two bytes are what the size arithmetic below counts as "config 2".
  util::Result<AacEncoderInfo> info() const override { return AacEncoderInfo{768, 1024, {0x12, 0x08}}; }
  util::Result<std::vector<std::vector<std::uint8_t>>> encode(std::span<const std::int16_t> frame) override {
    if (!fail_encode.empty()) return util::fail(fail_encode);
    chunks.emplace_back(frame.begin(), frame.end());
    // The first call yields no packet, so n encode calls give n - 1 packets.
    if (chunks.size() == 1) return std::vector<std::vector<std::uint8_t>>{};  // the encoder's delay
    return std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(5, 1)};
  }
  static std::unique_ptr<AacEncoder> make() { return std::make_unique<ScriptedEncoder>(); }
  static void reset() {
    chunks.clear();
    fail_open.clear();
    fail_encode.clear();
  }
};

}  // namespace

TEST(ConvertWavToM4a, FramesArePaddedAndOnlyWhatTheEncoderReturnedIsWritten) {
  ScriptedEncoder::reset();
  m4a_test::TempDir dir;
  // 1500 samples at 44100 Hz: not resampled, two calls, the second padded.
  m4a_test::write_wav_i16(dir.path / "murmel-1.wav", std::vector<std::int16_t>(1500, 30000), 44100);
  auto m4a = convert_wav_to_m4a(dir.path / "murmel-1.wav", ScriptedEncoder::make);
  ASSERT_TRUE(m4a.ok()) << m4a.error();
  EXPECT_EQ(*m4a, dir.path / "murmel-1.m4a");
  ASSERT_EQ(ScriptedEncoder::chunks.size(), 2u);
  // 1500 - 1024 = 476 real samples in the second frame, at indices 0 to 475.
  EXPECT_EQ(ScriptedEncoder::chunks[1][475], 30000);
  EXPECT_EQ(ScriptedEncoder::chunks[1][476], 0) << "the tail is zero-filled";
  // One frame of 5 bytes: 594 + config 2 + stsz entry 4 + payload 5.
  EXPECT_EQ(std::filesystem::file_size(*m4a), 605u);
  // On success the temporary file has been renamed away.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "murmel-1.m4a.tmp"));
}

// The conversion reads the file a block at a time; what reaches the encoder
// must be the whole recording read back, resampled and normalised, padded to
// whole frames. Long enough for many blocks; stereo and 8-bit read whole frames.
TEST(ConvertWavToM4a, TheEncoderGetsTheResampledNormalisedRecordingWhateverTheFormat) {
  m4a_test::TempDir dir;
  // An even count, so the stereo file holds whole frames.
  std::vector<std::int16_t> wave(40'000);  // whole stereo frames
  for (std::size_t i = 0; i < wave.size(); ++i)
    wave[i] = static_cast<std::int16_t>(9000.0 * std::sin(static_cast<double>(i) * 0.013) + (i % 7) * 30);
  std::vector<float> wave_f(wave.begin(), wave.end());
  for (auto& v : wave_f) v /= 32768.0f;
  std::vector<std::uint8_t> wave_u8(wave.size());
  // |wave| stays under 9180, so 128 + wave / 400 stays inside 0 to 255.
  for (std::size_t i = 0; i < wave.size(); ++i) wave_u8[i] = static_cast<std::uint8_t>(128 + wave[i] / 400);
  // A constant 31000 exercises the path where normalisation is skipped.
  const std::vector<std::int16_t> loud(30'000, 31'000);

  m4a_test::write_wav_i16(dir.path / "mono16k.wav", wave, 16000);
  m4a_test::write_wav_i16(dir.path / "stereo48k.wav", wave, 48000, 2);
  m4a_test::write_wav_i16(dir.path / "same44k.wav", wave, 44100);
  m4a_test::write_wav_i16(dir.path / "loud8k.wav", loud, 8000);
  m4a_test::write_wav_f32(dir.path / "float22k.wav", wave_f, 22050);
  m4a_test::write_wav_u8(dir.path / "u8_11k.wav", wave_u8, 11025);
  for (const char* name : {"mono16k", "stereo48k", "same44k", "loud8k", "float22k", "u8_11k"}) {
    SCOPED_TRACE(name);
    const auto wav = dir.path / (std::string(name) + ".wav");
    std::uint32_t rate = 0;
    auto read = read_wav_samples(wav, &rate);
    ASSERT_TRUE(read.ok()) << read.error();
    auto expected = peak_normalize(rate == 44100 ? *read : resample_to_44100(*read, rate));
    // Rounded up to whole 1024-sample frames with zeros: 40000 becomes 40960.
    expected.resize((expected.size() + 1023) / 1024 * 1024, 0);

    // Reset inside the loop, since chunks would otherwise gather the frames of every file.
    ScriptedEncoder::reset();
    auto converted = convert_wav_to_m4a(wav, ScriptedEncoder::make);
    ASSERT_TRUE(converted.ok()) << converted.error();
    std::vector<std::int16_t> given;
    for (const auto& chunk : ScriptedEncoder::chunks) given.insert(given.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(given, expected);
  }
}

TEST(ConvertWavToM4a, NoCopyWhenTheEncoderGaveNoFrame) {
  // An M4A without frames is a file that readers reject; the WAV serves alone.
  m4a_test::TempDir dir;
  m4a_test::write_raw_wav(dir.path / "e.wav", 16000, "");                          // no encoder call
  m4a_test::write_wav_i16(dir.path / "s.wav", std::vector<std::int16_t>(1, 9), 44100);  // one call, held back
  for (const char* name : {"e", "s"}) {
    ScriptedEncoder::reset();
    const auto wav = dir.path / (std::string(name) + ".wav");
    auto m4a = convert_wav_to_m4a(wav, ScriptedEncoder::make);
    ASSERT_FALSE(m4a.ok()) << name;
    // Both inputs give the same error and leave neither the copy nor its temporary file.
    EXPECT_EQ(m4a.error(), "No AAC frames to write: the recording is too short");
    EXPECT_FALSE(std::filesystem::exists(dir.path / (std::string(name) + ".m4a"))) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path / (std::string(name) + ".m4a.tmp"))) << name;
  }
}

TEST(ConvertWavToM4a, FailuresCarryTheirOuterTextAndLeaveNoFileBehind) {
  m4a_test::TempDir dir;
  m4a_test::write_wav_i16(dir.path / "a.wav", std::vector<std::int16_t>(3000, 5), 16000);
  struct Case {
    std::string fail_open, fail_encode, expected;
  };
  // Each case shows the encoder's own text prefixed by the stage that failed.
  for (const Case& c : {Case{"Parameter not available.", "", "Failed to create AAC encoder: Parameter not available."},
                        Case{"", "Invalid argument", "AAC encode failed: Invalid argument"}}) {
    ScriptedEncoder::reset();
    ScriptedEncoder::fail_open = c.fail_open;
    ScriptedEncoder::fail_encode = c.fail_encode;
    auto m4a = convert_wav_to_m4a(dir.path / "a.wav", ScriptedEncoder::make);
    ASSERT_FALSE(m4a.ok());
    EXPECT_EQ(m4a.error(), c.expected);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "a.m4a"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "a.m4a.tmp"));
  }
  // A failure after the temporary file was written: a folder holds the final
  // name, so the rename fails.
  ScriptedEncoder::reset();
  std::filesystem::create_directories(dir.path / "a.m4a" / "x");
  auto blocked = convert_wav_to_m4a(dir.path / "a.wav", ScriptedEncoder::make);
  ASSERT_FALSE(blocked.ok());
  // The path is quoted as std::filesystem::path prints it, and it names the final file.
  EXPECT_EQ(blocked.error(), "Failed to create M4A: \"" + (dir.path / "a.m4a").string() + "\"");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "a.m4a.tmp"));
  // The folder that blocked the rename is left with its contents.
  EXPECT_TRUE(std::filesystem::exists(dir.path / "a.m4a" / "x"));

  ScriptedEncoder::reset();
  // A missing WAV fails before any encoder is made.
  auto missing = convert_wav_to_m4a(dir.path / "none.wav", ScriptedEncoder::make);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Failed to open WAV: ", 0), 0u);
}

TEST(ConvertWavToM4a, AFailedWriteNamesTheM4aNotItsTemporaryFile) {
  ScriptedEncoder::reset();
  m4a_test::TempDir dir;
  m4a_test::write_wav_i16(dir.path / "b.wav", std::vector<std::int16_t>(3000, 5), 16000);
  // A folder in the way of the temporary name makes the writer fail.
  std::filesystem::create_directory(dir.path / "b.m4a.tmp");
  std::filesystem::create_directory(dir.path / "b.m4a.tmp" / "x");
  auto m4a = convert_wav_to_m4a(dir.path / "b.wav", ScriptedEncoder::make);
  ASSERT_FALSE(m4a.ok());
  // Even though the temporary name is what failed, the error names the final .m4a.
  EXPECT_EQ(m4a.error(), "Failed to create M4A: \"" + (dir.path / "b.m4a").string() + "\"");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "b.m4a"));
}
