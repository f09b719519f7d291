// The M4A copy of a 60-second dictation against the ffmpeg command doing the
// same job on the same file, both as whole processes (our converter program,
// `m4a_convert`, beside `ffmpeg`), run in turn A B A B so that the load of the
// machine falls on both alike. The input is Portuguese speech from espeak-ng
// at 16 kHz, the way recordings arrive, and again at 44.1 kHz, where nothing
// is resampled. Prints min, median and max of each side and the median of the
// paired ratios ours / ffmpeg for each rate; the goal is at most 1.0.
#include <spawn.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/speech_maker.h"

extern char** environ;

namespace {

constexpr int kPairs = 20;
constexpr std::uint32_t kSeconds = 60;

const char* kText =
    "Paciente de cinquenta e dois anos, hipertenso e diabético, refere dor torácica há três dias, "
    "sem irradiação, de intensidade moderada. Ao exame físico, bom estado geral, corado, hidratado, "
    "pressão arterial doze por oito, frequência cardíaca oitenta batimentos por minuto. "
    "Eletrocardiograma sem alterações agudas. Solicito hemograma, troponina e radiografia de tórax. "
    "Mantenho losartana e metformina, retorno em quinze dias com os exames.";

bool write_dictation(const std::filesystem::path& wav, std::uint32_t rate, const std::filesystem::path& work) {
  auto speech = murmel::test_support::make_portuguese_speech(kText, rate, work);
  if (!speech || speech->empty()) {
    std::fprintf(stderr, "espeak-ng speech failed: %s\n", speech ? "empty" : speech.error().c_str());
    return false;
  }
  // The spoken text again and again until 60 s are filled.
  std::vector<short> samples(std::size_t{kSeconds} * rate);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (*speech)[i % speech->size()];
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const bool ok = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                  static_cast<sf_count_t>(samples.size());
  sf_close(file);
  return ok;
}

// Runs argv as a process (no shell) and returns its wall time in ms, or -1.
double run_ms(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// Both converters in turn on one recording; prints the figures. False when
// a converter failed on every pair.
bool measure(std::uint32_t rate, const std::filesystem::path& work) {
  const auto wav = work / ("dictation-" + std::to_string(rate) + ".wav");
  if (!write_dictation(wav, rate, work)) return false;
  const std::vector<std::string> ours{MURMEL_M4A_CONVERT, wav.string()};
  const std::vector<std::string> ffmpeg{"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", wav.string(), "-ar",
                                        "44100", "-ac", "1", "-c:a", "aac", "-profile:a", "aac_low", "-b:a", "64k",
                                        (work / "ffmpeg.m4a").string()};
  // One untimed run of each: page cache and dynamic loader warm for both.
  if (run_ms(ours) < 0 || run_ms(ffmpeg) < 0) {
    std::fprintf(stderr, "a converter failed\n");
    return false;
  }
  std::vector<double> a, b, ratios;
  for (int i = 0; i < kPairs; ++i) {
    const double t_ours = run_ms(ours);
    const double t_ffmpeg = run_ms(ffmpeg);
    if (t_ours < 0 || t_ffmpeg < 0) continue;
    a.push_back(t_ours);
    b.push_back(t_ffmpeg);
    ratios.push_back(t_ours / t_ffmpeg);
  }
  if (ratios.empty()) return false;
  const auto sa = spread(a), sb = spread(b), sr = spread(ratios);
  std::printf("m4a copy of %u s of %.1f kHz speech, %zu interleaved pairs of whole processes:\n", kSeconds,
              rate / 1000.0, ratios.size());
  std::printf("  ours   min %.1f ms, median %.1f ms, max %.1f ms\n", sa.min, sa.median, sa.max);
  std::printf("  ffmpeg min %.1f ms, median %.1f ms, max %.1f ms\n", sb.min, sb.median, sb.max);
  std::printf("  median ratio ours / ffmpeg %.2f (min %.2f, max %.2f; goal <= 1.0)\n", sr.median, sr.min, sr.max);
  return true;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "murmel-m4a-bench-XXXXXX").string();
  const std::filesystem::path work(::mkdtemp(tmpl.data()));
  const bool ok = measure(16000, work) && measure(44100, work);
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
