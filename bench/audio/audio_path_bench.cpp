// CPU cost of the capture path for 48 kHz stereo input: the mix to mono in
// the capture callback, the conversion to 16 kHz, framing, the smoothed
// Silero detector and the level meter. Prints the whole path's real-time
// factor and the detector's share, then runs each stage as a benchmark.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "audio/audio_visualiser.h"
#include "audio/capture_callback.h"
#include "audio/frame_resampler.h"
#include "audio/silero_vad.h"
#include "audio/smoothed_vad.h"

namespace {

using namespace murmel;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBufferFrames = 480;  // 10 ms device buffers
constexpr double kSeconds = 10.0;

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so other threads' work stays out of
// every figure.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Ten seconds of 16-bit stereo: a voice-band tone mixture with noise.
std::vector<std::int16_t> make_input() {
  // A fixed seed gives every run and every benchmark the same input.
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 0.02);
  // 10 s at 48000 Hz gives 480000 frames, stored as 960000 interleaved left/right samples.
  const auto frames = static_cast<std::size_t>(kSeconds * kRate);
  std::vector<std::int16_t> out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The tones peak at 0.4. Noise with sigma 0.02 scaled by 30000 adds about 600 per sample, so
    // values stay far inside the 16-bit range.
    const double v = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1800 * t);
    out[2 * i] = static_cast<std::int16_t>((v + noise(rng)) * 30000);
    out[2 * i + 1] = static_cast<std::int16_t>((v + noise(rng)) * 30000);
  }
  return out;
}

std::unique_ptr<audio::VoiceActivityDetector> make_detector() {
  // Every benchmark here needs the model, so a failed load ends the program instead of skipping.
  auto silero = audio::SileroVad::create(MURMEL_VAD_MODEL, 0.3f);
  if (!silero) {
    std::fprintf(stderr, "%s\n", silero.error().c_str());
    std::exit(1);
  }
  return std::make_unique<audio::SmoothedVad>(std::move(silero.value()), 15, 15, 2);
}

struct PathTimes {
  double total = 0;     // CPU seconds for the whole path
  double detector = 0;  // of which in the detector
};

// One pass of the input through everything the worker and the callback do.
PathTimes run_path(const std::vector<std::int16_t>& input, audio::VoiceActivityDetector* detector) {
  // A fresh channel, callback, resampler and meter on each pass keep state from one pass out of
  // the next.
  auto channel = util::make_channel<audio::AudioChunk>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  audio::CaptureCallback callback(channel, stop, 2, std::make_shared<audio::CaptureStats>());
  auto resampler = audio::FrameResampler::create(kRate).value();
  audio::AudioVisualiser visualiser(kRate);
  std::vector<float> recording;
  // The output rate is 16000 per second, so 160000 samples plus slack are reserved. This keeps
  // vector growth out of the timing.
  recording.reserve(static_cast<std::size_t>(kSeconds * 16000) + 4096);
  PathTimes times;
  auto sink = [&](std::span<const float> frame) {
    // With no detector, frames go straight into the recording, which measures the path without it.
    if (!detector) {
      recording.insert(recording.end(), frame.begin(), frame.end());
      return;
    }
    // Only push_frame is bracketed, so the detector share is pure detector time inside the path
    // total.
    const double t0 = thread_cpu_seconds();
    auto r = detector->push_frame(frame);
    times.detector += thread_cpu_seconds() - t0;
    if (r && r->is_speech()) recording.insert(recording.end(), r->speech.begin(), r->speech.end());
  };
  const double start = thread_cpu_seconds();
  // The loop steps by 960 interleaved samples (480 stereo frames). 960000 samples make exactly
  // 1000 buffers, and any partial tail would be skipped.
  for (std::size_t i = 0; i + kBufferFrames * 2 <= input.size(); i += kBufferFrames * 2) {
    callback.on_buffer(input.data() + i, kBufferFrames * 2);
    // Reading the chunk back on the same thread puts the channel hand-off in the timing without a
    // second thread.
    auto chunk = channel->try_recv();
    const auto& samples = chunk->samples;
    benchmark::DoNotOptimize(visualiser.feed(samples));
    resampler->push(samples, sink);
  }
  // finish passes on the samples still held in the resampler, so the timing covers the whole
  // input.
  resampler->finish(sink);
  times.total = thread_cpu_seconds() - start;
  benchmark::DoNotOptimize(recording.data());
  return times;
}

void BM_WholePath(benchmark::State& state) {
  // The static input is built once and reused by every repetition.
  static const auto input = make_input();
  auto detector = make_detector();
  for (auto _ : state) run_path(input, detector.get());
  // kIsIterationInvariantRate reports kSeconds times iterations divided by elapsed time, which is
  // seconds of audio processed per second.
  state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholePath)->Unit(benchmark::kMillisecond);

void BM_PathWithoutDetector(benchmark::State& state) {
  static const auto input = make_input();
  for (auto _ : state) run_path(input, nullptr);
  state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PathWithoutDetector)->Unit(benchmark::kMillisecond);

void BM_DetectorFrame(benchmark::State& state) {
  auto detector = make_detector();
  std::vector<float> frame(480);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.2f * std::sin(0.05f * static_cast<float>(i));
  for (auto _ : state) benchmark::DoNotOptimize(detector->push_frame(frame));
}
BENCHMARK(BM_DetectorFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelMeter(benchmark::State& state) {
  audio::AudioVisualiser visualiser(kRate);
  std::vector<float> block(512, 0.1f);
  for (auto _ : state) benchmark::DoNotOptimize(visualiser.feed(block));
}
BENCHMARK(BM_LevelMeter)->Unit(benchmark::kMicrosecond);

void BM_Resample48kTo16k(benchmark::State& state) {
  auto resampler = audio::FrameResampler::create(kRate).value();
  std::vector<float> block(1024, 0.1f);
  std::size_t frames = 0;
  // Counting the emitted frames gives the sink observable work and keeps the loop from being
  // optimised away.
  for (auto _ : state) resampler->push(block, [&](std::span<const float>) { ++frames; });
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_Resample48kTo16k)->Unit(benchmark::kMicrosecond);

void print_summary() {
  const auto input = make_input();
  auto detector = make_detector();
  // The untimed first run lets the detector and allocator reach their steady state.
  run_path(input, detector.get());  // warm-up
  // The median of several runs, with the spread beside it: the best run alone
  // flatters on a quiet machine and hides a noisy one.
  constexpr int kRuns = 9;
  std::vector<PathTimes> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(run_path(input, detector.get()));
  // Sorting by total puts the median at index 4 of 9, with the extremes at the front and back.
  std::sort(runs.begin(), runs.end(), [](const PathTimes& a, const PathTimes& b) { return a.total < b.total; });
  const PathTimes& median = runs[kRuns / 2];
  // Worked example: 0.05 s of CPU for 10 s of audio gives a share of 0.005, which prints as 5 ms
  // per second, 0.50% of a core, and 200x real time.
  const double share = median.total / kSeconds;
  std::printf("audio path, 48 kHz stereo in: %.3f ms CPU per second of audio = %.2f%% of one core "
              "(median of %d runs; min %.2f%%, max %.2f%%), %.0fx faster than real time (goal: under 2%%, 50x)\n",
              share * 1e3, share * 100.0, kRuns, runs.front().total / kSeconds * 100.0,
              runs.back().total / kSeconds * 100.0, 1.0 / share);
  // The detector share is taken from the same median run as the total, so the two figures agree.
  std::printf("detector share of the path: %.1f%% (%.3f ms per second of audio, median run)\n",
              100.0 * median.detector / median.total, median.detector / kSeconds * 1e3);
  // The flush keeps this text ahead of the benchmark library's own output.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The summary runs before flag parsing, so it prints even when a filter selects no benchmarks.
  print_summary();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
