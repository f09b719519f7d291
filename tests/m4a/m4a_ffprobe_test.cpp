// Real conversions with FFmpeg's AAC encoder, read back by ffprobe and ffmpeg
// (independent readers of the container and the stream).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "history/m4a/m4a_converter.h"
#include "util/log.h"
#include "wav_fixtures.h"

using namespace murmel::history::m4a;
using m4a_test::run;

namespace {

// Counts the access units the real encoder returns for n samples at 44.1 kHz.
std::size_t packets_for(std::size_t n) {
  auto enc = make_ffmpeg_aac_encoder();
  EXPECT_TRUE(enc->open({}).ok());
  std::size_t packets = 0;
  std::vector<std::int16_t> chunk(1024, 0);
  for (std::size_t pos = 0; pos < n; pos += 1024) packets += enc->encode(chunk)->size();
  return packets;
}

double magnitude_at(const std::vector<std::int16_t>& s, double hz, double rate) {
  // One DFT bin (Goertzel-style sum) over the middle of the signal.
  std::complex<double> acc = 0;
  const std::size_t begin = s.size() / 4, end = 3 * s.size() / 4;
  for (std::size_t i = begin; i < end; ++i) acc += double(s[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / rate);
  return std::abs(acc);
}

// The copy decoded by ffmpeg, as 16-bit samples at 44.1 kHz.
std::vector<std::int16_t> decode(const std::filesystem::path& m4a, const std::filesystem::path& dir) {
  const auto pcm_path = dir / (m4a.stem().string() + ".s16");
  int code = 0;
  run("ffmpeg -nostdin -v error -i '" + m4a.string() + "' -f s16le -ac 1 -ar 44100 '" + pcm_path.string() + "'", &code);
  EXPECT_EQ(code, 0);
  std::string raw = m4a_test::read_file(pcm_path);
  std::vector<std::int16_t> decoded(raw.size() / 2);
  std::memcpy(decoded.data(), raw.data(), decoded.size() * 2);
  return decoded;
}

}  // namespace

TEST(M4aReadBack, ATwoSecondDictationIsAacLcMonoAt44100WithTheFramesDuration) {
  m4a_test::TempDir dir;
  const auto wav = dir.path / "murmel-1700000000.wav";
  m4a_test::write_wav_i16(wav, m4a_test::tone(440, 16000, 32000, 8000), 16000);
  auto m4a = convert_wav_to_m4a(wav);
  ASSERT_TRUE(m4a.ok()) << m4a.error();

  int code = 0;
  auto probe = nlohmann::json::parse(
      run("ffprobe -v error -print_format json -show_streams -show_format '" + m4a->string() + "'", &code));
  ASSERT_EQ(code, 0);
  const auto& stream = probe["streams"][0];
  EXPECT_EQ(stream["codec_name"], "aac");
  EXPECT_EQ(stream["profile"], "LC");
  EXPECT_EQ(stream["sample_rate"], "44100");
  EXPECT_EQ(stream["channels"], 1);
  EXPECT_EQ(probe["format"]["tags"]["major_brand"], "M4A ");

  const std::size_t samples_44k = 88200;  // 32000 * 44100 / 16000
  const std::size_t packets = packets_for(samples_44k);
  const double duration = std::stod(stream["duration"].get<std::string>());
  EXPECT_NEAR(duration, double(packets * 1024) / 44100.0, 1e-3);

  EXPECT_EQ(run("ffmpeg -nostdin -v error -xerror -i '" + m4a->string() + "' -f null - 2>&1", &code), "");
  EXPECT_EQ(code, 0);
}

TEST(M4aReadBack, AToneDecodesBackAt440HzWithExactlyOneFrameOfSamplesPerPacket) {
  m4a_test::TempDir dir;
  const auto wav = dir.path / "tone.wav";
  const std::size_t n = 44100 + 300;  // not a multiple of the frame length
  m4a_test::write_wav_i16(wav, m4a_test::tone(440, 44100, n, 12000), 44100);
  auto m4a = convert_wav_to_m4a(wav);
  ASSERT_TRUE(m4a.ok()) << m4a.error();

  const auto decoded = decode(*m4a, dir.path);

  const std::size_t packets = packets_for(n);
  // The decoder trims nothing: no edit list and no priming info is written.
  EXPECT_EQ(decoded.size(), packets * 1024);

  const double at_440 = magnitude_at(decoded, 440, 44100);
  for (double other : {220.0, 330.0, 550.0, 880.0, 1320.0})
    EXPECT_GT(at_440, 10 * magnitude_at(decoded, other, 44100)) << other << " Hz";
}

TEST(M4aReadBack, TheCopyCodesNoBandAboveWhatTheRecordingHolds) {
  m4a_test::TempDir dir;
  // At 16 kHz a 7 kHz tone is all there is; interpolating up to 44.1 kHz
  // leaves an image at 9 kHz only a few dB below it, which must not be coded.
  const auto speech_rate = dir.path / "sixteen.wav";
  m4a_test::write_wav_i16(speech_rate, m4a_test::tone(7000, 16000, 32000, 8000), 16000);
  auto narrow = convert_wav_to_m4a(speech_rate);
  ASSERT_TRUE(narrow.ok()) << narrow.error();
  const auto from_16k = decode(*narrow, dir.path);
  EXPECT_GT(magnitude_at(from_16k, 7000, 44100), 30 * magnitude_at(from_16k, 9000, 44100));

  // A recording made at 44.1 kHz keeps its upper band.
  const auto full_rate = dir.path / "full.wav";
  m4a_test::write_wav_i16(full_rate, m4a_test::tone(12000, 44100, 88200, 8000), 44100);
  auto wide = convert_wav_to_m4a(full_rate);
  ASSERT_TRUE(wide.ok()) << wide.error();
  const auto from_44k = decode(*wide, dir.path);
  const double at_12k = magnitude_at(from_44k, 12000, 44100);
  for (double other : {11000.0, 13000.0}) EXPECT_GT(at_12k, 10 * magnitude_at(from_44k, other, 44100)) << other;
}

TEST(M4aReadBack, ARecordingTooShortForOneFrameGetsNoCopy) {
  // The encoder holds back its first frame, so these give it nothing to emit;
  // the WAV serves on its own.
  m4a_test::TempDir dir;
  for (std::size_t n : {0u, 1u, 300u}) {
    const auto wav = dir.path / ("short-" + std::to_string(n) + ".wav");
    m4a_test::write_wav_i16(wav, std::vector<std::int16_t>(n, 1000), 16000);
    auto m4a = convert_wav_to_m4a(wav);
    ASSERT_FALSE(m4a.ok()) << n << " samples";
    EXPECT_EQ(m4a.error(), "No AAC frames to write: the recording is too short");
    EXPECT_FALSE(std::filesystem::exists(dir.path / ("short-" + std::to_string(n) + ".m4a"))) << n << " samples";
    EXPECT_FALSE(std::filesystem::exists(dir.path / ("short-" + std::to_string(n) + ".m4a.tmp"))) << n << " samples";
  }
  // Just long enough for one frame: a copy that the independent reader takes.
  const auto wav = dir.path / "one-frame.wav";
  m4a_test::write_wav_i16(wav, m4a_test::tone(440, 16000, 800, 8000), 16000);
  auto m4a = convert_wav_to_m4a(wav);
  ASSERT_TRUE(m4a.ok()) << m4a.error();
  int code = 0;
  EXPECT_EQ(run("ffmpeg -nostdin -v error -xerror -i '" + m4a->string() + "' -f null - 2>&1", &code), "");
  EXPECT_EQ(code, 0);
}


// The encoder's own remarks (its average quantiser, the frames it still held
// at close) come with every dictation: they belong in our log, not on the
// terminal the program was started from.
TEST(M4aReadBack, TheEncodersRemarksGoToTheLogNotToStandardError) {
  m4a_test::TempDir dir;
  const auto wav = dir.path / "murmel-1700000001.wav";
  m4a_test::write_wav_i16(wav, m4a_test::tone(440, 16000, 32000, 8000), 16000);
  const auto err_path = dir.path / "stderr.txt";

  murmel::log::Capture logs;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  auto m4a = convert_wav_to_m4a(wav);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(file);
  close(saved);

  ASSERT_TRUE(m4a.ok()) << m4a.error();
  EXPECT_EQ(m4a_test::read_file(err_path), "");
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "libavcodec: ")) << "the encoder said nothing at all";
}
