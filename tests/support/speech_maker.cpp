/*
 * Makes Portuguese test speech by running espeak-ng to write a WAV file and sox to convert it,
 * then either loads the result as 16-bit samples or leaves it as a WAV file. A tool that cannot
 * start or exits nonzero becomes an error, carrying the tool's output in the second case.
 */
#include "support/speech_maker.h"

#include <fstream>
#include <iterator>

#include "support/run_command.h"

namespace murmel::test_support {
namespace {

util::Status run_ok(const std::vector<std::string>& argv) {
  auto out = run_command(argv);
  if (!out) return util::fail(out.error());
  // A nonzero exit becomes an error naming the program, followed by its combined output.
  if (out->exit_code != 0) return util::fail(argv[0] + " failed: " + out->output);
  return util::ok();
}

util::Status speak(const std::string& text, const std::filesystem::path& wav) {
  return run_ok({"espeak-ng", "-v", "pt", "-w", wav.string(), text});
}

}  // namespace

util::Result<std::vector<std::int16_t>> make_portuguese_speech(const std::string& text, std::uint32_t rate,
                                                               const std::filesystem::path& work_dir) {
  std::error_code ec;
  std::filesystem::create_directories(work_dir, ec);
  const auto wav = work_dir / "espeak.wav";
  // Fixed names: each call overwrites the previous call's files in the same folder.
  const auto raw = work_dir / "speech.raw";
  if (auto s = speak(text, wav); !s) return util::fail(s.error());
  if (auto s = run_ok({"sox", wav.string(), "-r", std::to_string(rate), "-c", "1", "-b", "16", "-e", "signed-integer",
                       "-t", "raw", raw.string()});
      !s) {
    return util::fail(s.error());
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto lo = static_cast<unsigned char>(bytes[2 * i]);
    auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Little-endian: bytes 0x34 0x12 give 0x1234 (4660), and 0xFF 0xFF give 0xFFFF, read as -1. An
    // odd trailing byte is dropped by the size / 2 above.
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  if (samples.empty()) return util::fail("espeak-ng produced no audio");
  return samples;
}

util::Result<std::vector<float>> make_portuguese_speech_float(const std::string& text, std::uint32_t rate,
                                                              const std::filesystem::path& work_dir) {
  auto pcm = make_portuguese_speech(text, rate, work_dir);
  if (!pcm) return util::fail(pcm.error());
  std::vector<float> out(pcm->size());
  // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to about 0.99997.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>((*pcm)[i]) / 32768.0f;
  return out;
}

util::Status make_portuguese_speech_wav(const std::string& text, std::uint32_t rate, std::uint16_t channels,
                                        const std::filesystem::path& wav_path) {
  // The intermediate file sits beside the target: "out/hello.wav" uses "out/hello.espeak.wav".
  const auto spoken = wav_path.parent_path() / (wav_path.stem().string() + ".espeak.wav");
  if (auto s = speak(text, spoken); !s) return s;
  // sox takes the output type from the .wav extension, and a channel count above one copies the
  // mono speech into each channel.
  return run_ok({"sox", spoken.string(), "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                 wav_path.string()});
}

}  // namespace murmel::test_support
