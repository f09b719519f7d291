// Converting a 60-second dictation (16 kHz, as recordings are saved) to the
// M4A copy, against the ffmpeg command doing the same job on the same file.
// Prints the ratio ours / ffmpeg; the goal is at most 1.0.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history/m4a/m4a_converter.h"

namespace {

std::filesystem::path work_dir() {
  static std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "murmel-m4a-bench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }();
  return dir;
}

std::filesystem::path dictation_wav() {
  static std::filesystem::path path = [] {
    auto p = work_dir() / "dictation.wav";
    std::vector<short> s(60 * 16000);
    // A voice-like mix of harmonics with a slow envelope.
    for (std::size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / 16000;
      double env = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
      s[i] = short(6000 * env * (std::sin(2 * M_PI * 180 * t) + 0.5 * std::sin(2 * M_PI * 360 * t) +
                                 0.25 * std::sin(2 * M_PI * 1250 * t)));
    }
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    sf_write_short(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return p;
  }();
  return path;
}

double ours_seconds = 0, ffmpeg_seconds = 0;

void BM_Ours(benchmark::State& state) {
  auto wav = dictation_wav();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto r = murmel::history::m4a::convert_wav_to_m4a(wav);
    ours_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r) state.SkipWithError(r.error().c_str());
  }
}

void BM_FfmpegCommand(benchmark::State& state) {
  auto wav = dictation_wav();
  std::string cmd = "ffmpeg -nostdin -y -v error -i '" + wav.string() +
                    "' -ar 44100 -ac 1 -c:a aac -profile:a aac_low -b:a 64k '" + (work_dir() / "ffmpeg.m4a").string() +
                    "'";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    ffmpeg_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (ffmpeg_seconds > 0)
    std::printf("m4a conversion of 60 s: ours %.1f ms, ffmpeg command %.1f ms, ratio %.2f (goal <= 1.0)\n",
                ours_seconds * 1000, ffmpeg_seconds * 1000, ours_seconds / ffmpeg_seconds);
  std::filesystem::remove_all(work_dir());
  return 0;
}
