// Recordings are 16-bit PCM behind the canonical 44-byte header, converted
// by our own arithmetic, and read back by an independent decoder.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "history/wav_file.h"
#include "history_fixture.h"

namespace murmel::history::testing {
namespace {

// Reads four bytes at `at` as little-endian by looping from the highest byte down and shifting.
// For bytes 30 00 00 00 this gives 48.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
// Reads two bytes as little-endian. The cast to unsigned char stops a byte of 0x80 or above from
// sign-extending.
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(ToPcm16, ScalesClampsTruncatesAndZeroesNaN) {
  struct Case {
    float in;
    std::int16_t out;
  };
  // Samples are scaled by 32767, clamped to the int16 range and truncated toward zero. So 0.5
  // gives 16383, while -2.0 and -infinity reach -32768 even though -1.0 gives -32767. NaN becomes
  // 0.
  const Case cases[] = {
      {1.0f, 32767},    {-1.0f, -32767},  {0.5f, 16383},  {-0.5f, -16383},  // 16383.5 truncated toward zero
      {2.0f, 32767},    {-2.0f, -32768},  {0.0f, 0},      {1e-6f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},       {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(to_pcm16(c.in), c.out) << c.in;
}

class WavFileTest : public ::testing::Test {
 protected:
  platform::fake::TempPaths paths;
  // Each test gets its own temporary root, so rec.wav never collides between tests.
  fs::path file = paths.root() / "rec.wav";
};

TEST_F(WavFileTest, HeaderAndSamplesAsWrittenAndAsADecoderReadsThem) {
  const std::vector<float> samples = {1.0f, -1.0f, 0.5f, 2.0f, -2.0f, std::nanf("")};
  const std::vector<std::int16_t> expected = {32767, -32767, 16383, 32767, -32768, 0};
  // Six samples make 12 data bytes. The RIFF size is 36 plus the data size, and the byte rate is
  // 16000 Hz × 1 channel × 2 bytes, which is 32000.
  ASSERT_TRUE(save_wav_file(file, samples).ok());

  const std::string bytes = read_file(file);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 4), 36u + 12u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(bytes, 16), 16u);
  EXPECT_EQ(u16_at(bytes, 20), 1);  // integer PCM
  EXPECT_EQ(u16_at(bytes, 22), 1);  // mono
  EXPECT_EQ(u32_at(bytes, 24), 16000u);
  EXPECT_EQ(u32_at(bytes, 28), 32000u);
  EXPECT_EQ(u16_at(bytes, 32), 2);
  EXPECT_EQ(u16_at(bytes, 34), 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(u32_at(bytes, 40), 12u);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(u16_at(bytes, 44 + 2 * i)), expected[i]) << "sample " << i;

  // libsndfile decodes the same file on its own. Its format, rate, channel count and decoded
  // samples must match the hand-parsed header and values.
  SF_INFO info{};
  SNDFILE* snd = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(snd, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  ASSERT_EQ(info.frames, 6);
  std::vector<short> decoded(6);
  EXPECT_EQ(sf_read_short(snd, decoded.data(), 6), 6);
  sf_close(snd);
  EXPECT_EQ(std::vector<std::int16_t>(decoded.begin(), decoded.end()), expected);
}

// With no samples, the file is just the 44-byte header. Its RIFF size is 36 and its data size is
// 0.
TEST_F(WavFileTest, EmptyRecordingIsABareHeader) {
  ASSERT_TRUE(save_wav_file(file, {}).ok());
  const std::string bytes = read_file(file);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(u32_at(bytes, 4), 36u);
  EXPECT_EQ(u32_at(bytes, 40), 0u);
}

TEST_F(WavFileTest, ReplacesAnExistingFileButANewFileNeverDoes) {
  // Starts with a 1000-byte file so the test shows save_wav_file truncates to 46 bytes (44 + 2)
  // rather than writing over the start.
  write_file(file, std::string(1000, 'z'));
  ASSERT_TRUE(save_wav_file(file, std::vector<float>{0.25f}).ok());
  EXPECT_EQ(fs::file_size(file), 46u);

  // save_new_wav_file succeeds but returns false when the file already exists. It leaves that
  // file's 46 bytes untouched.
  auto claimed = save_new_wav_file(file, std::vector<float>{0.5f, 0.5f});
  ASSERT_TRUE(claimed.ok()) << claimed.error();
  EXPECT_FALSE(*claimed);
  EXPECT_EQ(fs::file_size(file), 46u);
}

TEST_F(WavFileTest, FileThatCannotBeCreatedFailsWithTheSystemText) {
  // The parent directory does not exist, so creation fails. The error quotes the path and the
  // system's message.
  auto status = save_wav_file(paths.root() / "missing" / "rec.wav", std::vector<float>{0.1f});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(),
            "Failed to create WAV file \"" + (paths.root() / "missing" / "rec.wav").string() + "\": No such file or directory");
}

}  // namespace
}  // namespace murmel::history::testing
