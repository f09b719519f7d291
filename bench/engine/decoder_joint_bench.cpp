// Greedy decoding on a decoder-joint of the real model's size (640-wide
// states, 8193 + 5 joint scores): the engine's own bookkeeping per encoder
// frame (the [D, T] -> [T, D] transpose of the encoder output, as each
// transcription does it, and the decoding loop) against the time of the
// session call itself, and the allocations per step made outside the session
// call. Measured against the session the engine builds, which
// session_config_bench shows to be the fastest configuration measured on this
// graph (a slower session would make the share look smaller than it is).
//
// Goal: bookkeeping under 5% of the session time; no allocation per step
// once the first step has sized the buffers.
#include "allocation_counter.h"
#include "engine/decoder_joint.h"
#include "engine/greedy_decoder.h"
#include "engine/ort_environment.h"
#include "engine/parakeet_engine.h"
#include "engine/session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kEncoderWidth = 1024;
constexpr std::size_t kFrames = 64;
constexpr std::size_t kVocabSize = 8193;
constexpr std::int32_t kBlank = 8192;

// DecoderJoint with the session call timed apart from the rest of the step.
struct TimedDecoder {
  sondrel::DecoderJoint& decoder;
  Clock::duration session_time{};
  long steps = 0;

  sondrel::Result<std::span<const float>> step(std::span<const float> frame, std::int32_t previous) {
    decoder.prepare(frame, previous);
    allocation_counter::exclude(true);
    auto start = Clock::now();
    auto scores = decoder.run();
    session_time += Clock::now() - start;
    allocation_counter::exclude(false);
    ++steps;
    return scores;
  }
  void accept() { decoder.accept(); }
};

void BM_GreedyDecodeRealSizeDecoderJoint(benchmark::State& state) {
  auto env = sondrel::shared_ort_environment();
  auto session = sondrel::create_session(*env, MURMEL_PARAKEET_BENCH_MODEL, sondrel::OrtAccelerator::Cpu);
  if (!session) {
    state.SkipWithError(session.error().to_string().c_str());
    return;
  }
  auto decoder = sondrel::DecoderJoint::create(*session, kEncoderWidth);
  if (!decoder) {
    state.SkipWithError(decoder.error().to_string().c_str());
    return;
  }
  std::mt19937 rng(11);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  // The encoder's output as it arrives, [D, T]; each pass transposes it.
  std::vector<float> encoded(kFrames * kEncoderWidth);
  for (auto& v : encoded) v = normal(rng);
  std::vector<float> frames(kFrames * kEncoderWidth);
  sondrel::transpose_frames(encoded.data(), kEncoderWidth, kFrames, frames.data());

  TimedDecoder timed{*decoder};
  sondrel::GreedyOutput out;
  // One warm-up pass sizes every buffer (the scores of the first run, the
  // output lists); what follows is the steady state.
  (void)sondrel::greedy_decode(timed, frames, kEncoderWidth, kFrames, kVocabSize, kBlank, out);

  timed.session_time = {};
  timed.steps = 0;
  Clock::duration total{};
  long tokens = 0;
  long allocations = 0;
  for (auto _ : state) {
    decoder->reset();
    allocation_counter::start();
    auto start = Clock::now();
    sondrel::transpose_frames(encoded.data(), kEncoderWidth, kFrames, frames.data());
    auto status = sondrel::greedy_decode(timed, frames, kEncoderWidth, kFrames, kVocabSize, kBlank, out);
    total += Clock::now() - start;
    allocations += allocation_counter::stop();
    if (!status) {
      state.SkipWithError(status.error().to_string().c_str());
      return;
    }
    tokens += static_cast<long>(out.ids.size());
  }

  const double frames_run = static_cast<double>(state.iterations() * kFrames);
  const double session_ns = std::chrono::duration<double, std::nano>(timed.session_time).count();
  const double bookkeeping_ns = std::chrono::duration<double, std::nano>(total).count() - session_ns;
  state.counters["session_us_per_frame"] = session_ns / frames_run / 1e3;
  state.counters["bookkeeping_us_per_frame"] = bookkeeping_ns / frames_run / 1e3;
  state.counters["bookkeeping_pct"] = 100.0 * bookkeeping_ns / session_ns;
  state.counters["steps_per_frame"] = static_cast<double>(timed.steps) / frames_run;
  state.counters["tokens_per_frame"] = static_cast<double>(tokens) / frames_run;
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(timed.steps);
  std::printf("decoder-joint 640/8198, engine session: session %.1f us/frame, bookkeeping %.3f us/frame (%.3f%% of session, goal < 5%%), "
              "%.4f allocations per step outside the session call (goal 0)\n",
              session_ns / frames_run / 1e3,
              bookkeeping_ns / frames_run / 1e3, 100.0 * bookkeeping_ns / session_ns,
              static_cast<double>(allocations) / static_cast<double>(timed.steps));
}
// A fixed count so that the summary line above is printed once.
BENCHMARK(BM_GreedyDecodeRealSizeDecoderJoint)->Unit(benchmark::kMillisecond)->Iterations(10);

// The decoder's set-up, which the engine now does once per loaded model
// rather than once per transcription.
void BM_DecoderJointSetUp(benchmark::State& state) {
  auto env = sondrel::shared_ort_environment();
  auto session = sondrel::create_session(*env, MURMEL_PARAKEET_BENCH_MODEL, sondrel::OrtAccelerator::Cpu);
  if (!session) {
    state.SkipWithError(session.error().to_string().c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(sondrel::DecoderJoint::create(*session, kEncoderWidth));
}
BENCHMARK(BM_DecoderJointSetUp)->Unit(benchmark::kMicrosecond);

// The largest share of the bookkeeping: choosing a token from 8193 scores.
void BM_PickTokenFrom8193Scores(benchmark::State& state) {
  std::mt19937 rng(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> scores(kVocabSize);
  for (auto& v : scores) v = normal(rng);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scores.data());
    benchmark::DoNotOptimize(sondrel::pick_token(scores));
  }
}
BENCHMARK(BM_PickTokenFrom8193Scores)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
