// Session calls under different thread configurations: the decoder-joint of
// the real-size stand-in (640-wide states, 8193 + 5 joint scores), and the
// heavy stand-in encoder of the pipeline benchmark.
//
// ONNX Runtime's environment, and with it the global thread pools, is one per
// process, so every configuration runs in a child process of its own; the
// parent runs them in turn, round after round, and prints for each the median
// wall time and CPU time per call with min and max over the rounds.
//
// Goal: the engine's own configuration ("engine") within 1.2 x the fastest
// configuration measured, in wall time and in CPU time.
#include "engine/decoder_joint.h"
#include "engine/ort_environment.h"
#include "engine/session.h"

#include <onnxruntime_cxx_api.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEncoderWidth = 1024;
constexpr int kWarmUpCalls = 30;
constexpr int kTimedCalls = 300;
constexpr int kRounds = 5;

struct Config {
  const char* name;
  const char* what;
  bool global_pools;
  ExecutionMode mode;
  int intra;       // 0 = ONNX Runtime's default
  int inter;       // 0 = ONNX Runtime's default
  bool spinning;
};

// "engine" is whatever sondrel itself builds; the rest are built here.
const Config kConfigs[] = {
    {"engine", "sondrel's own environment and session options", false, ORT_PARALLEL, 0, 0, true},
    {"per-session-default", "parallel mode, per-session default pools", false, ORT_PARALLEL, 0, 0, true},
    {"sequential-default", "sequential mode, per-session default pools", false, ORT_SEQUENTIAL, 0, 0, true},
    {"per-session-1x1", "parallel, per-session intra 1 inter 1", false, ORT_PARALLEL, 1, 1, false},
    {"per-session-2x1", "parallel, per-session intra 2 inter 1, no spin", false, ORT_PARALLEL, 2, 1, false},
    {"per-session-4x1", "parallel, per-session intra 4 inter 1, no spin", false, ORT_PARALLEL, 4, 1, false},
    {"global-1x1", "parallel, global pools intra 1 inter 1", true, ORT_PARALLEL, 1, 1, false},
    {"global-2x1", "parallel, global pools intra 2 inter 1, no spin", true, ORT_PARALLEL, 2, 1, false},
    {"global-2x1-spin", "parallel, global pools intra 2 inter 1, spin", true, ORT_PARALLEL, 2, 1, true},
    {"global-4x1", "parallel, global pools intra 4 inter 1, no spin", true, ORT_PARALLEL, 4, 1, false},
    {"global-4x1-spin", "parallel, global pools intra 4 inter 1, spin", true, ORT_PARALLEL, 4, 1, true},
};

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The graphs measured: the real-size decoder-joint, called once per frame,
// and the pipeline benchmark's heavy stand-in encoder, called once per
// dictation on 2.5 s of features.
enum class Graph { DecoderJoint, HeavyEncoder };

struct Plan {
  const char* label;
  const char* model;
  int warm_up_calls;
  int timed_calls;
  int rounds;
};

Plan plan_for(Graph graph) {
  if (graph == Graph::HeavyEncoder) return {"heavy encoder call, 2.5 s of features", MURMEL_PARAKEET_HEAVY_ENCODER, 3, 15, 3};
  return {"decoder-joint call", MURMEL_PARAKEET_BENCH_MODEL, kWarmUpCalls, kTimedCalls, kRounds};
}

struct ConfiguredSession {
  std::shared_ptr<Ort::Env> env;  // outlives the session
  std::optional<sondrel::Session> session;
};

bool open_session(const Config& config, const char* model, ConfiguredSession& out) {
  auto report = [](const sondrel::EngineError& e) { std::fprintf(stderr, "%s\n", e.to_string().c_str()); };
  if (std::strcmp(config.name, "engine") == 0) {
    out.env = sondrel::shared_ort_environment();
    auto made = sondrel::create_session(*out.env, model, sondrel::OrtAccelerator::Cpu);
    if (!made) return report(made.error()), false;
    out.session.emplace(std::move(made).value());
    return true;
  }
  if (config.global_pools) {
    Ort::ThreadingOptions threading;
    threading.SetGlobalIntraOpNumThreads(config.intra);
    threading.SetGlobalInterOpNumThreads(config.inter);
    threading.SetGlobalSpinControl(config.spinning ? 1 : 0);
    out.env = std::make_shared<Ort::Env>(threading, ORT_LOGGING_LEVEL_ERROR, "config-bench");
  } else {
    out.env = std::make_shared<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "config-bench");
  }
  auto made = sondrel::create_session(*out.env, model, sondrel::OrtAccelerator::Cpu, [&](Ort::SessionOptions& options) {
    options.SetExecutionMode(config.mode);
    if (config.global_pools) {
      options.DisablePerSessionThreads();
    } else {
      // ONNX Runtime's defaults where the configuration gives 0.
      options.SetIntraOpNumThreads(config.intra);
      options.SetInterOpNumThreads(config.inter);
      options.AddConfigEntry("session.intra_op.allow_spinning", config.spinning ? "1" : "0");
      options.AddConfigEntry("session.inter_op.allow_spinning", config.spinning ? "1" : "0");
    }
  });
  if (!made) return report(made.error()), false;
  out.session.emplace(std::move(made).value());
  return true;
}

// Child: one configuration on one graph; prints "wall_us cpu_us" per call
// (median of wall, mean of CPU since CPU time cannot be read per call across
// pool threads).
int run_config(const Config& config, Graph graph) {
  const Plan plan = plan_for(graph);
  ConfiguredSession configured;
  if (!open_session(config, plan.model, configured)) return 1;
  sondrel::Session& session = *configured.session;

  std::function<bool(int)> call;
  std::optional<sondrel::DecoderJoint> decoder;
  std::vector<float> frame(kEncoderWidth);
  constexpr std::int64_t kFeatures = 128, kFrames = 250;
  std::vector<float> features(static_cast<std::size_t>(kFeatures * kFrames));
  std::int64_t frames = kFrames;
  std::mt19937 rng(11);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  if (graph == Graph::DecoderJoint) {
    auto made = sondrel::DecoderJoint::create(session, kEncoderWidth);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().to_string().c_str());
      return 1;
    }
    decoder.emplace(std::move(made).value());
    for (auto& v : frame) v = normal(rng);
    call = [&](int i) { return static_cast<bool>(decoder->step(frame, i % 8000)); };
  } else {
    for (auto& v : features) v = normal(rng);
    call = [&](int) {
      const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
      const std::array<std::int64_t, 3> shape{1, kFeatures, kFrames};
      const std::array<std::int64_t, 1> length_shape{1};
      std::array<Ort::Value, 2> inputs{
          Ort::Value::CreateTensor<float>(memory, features.data(), features.size(), shape.data(), shape.size()),
          Ort::Value::CreateTensor<std::int64_t>(memory, &frames, 1, length_shape.data(), length_shape.size())};
      const char* input_names[] = {"audio_signal", "length"};
      const char* output_names[] = {"outputs", "encoded_lengths"};
      auto outputs = session.ort().Run(Ort::RunOptions{nullptr}, input_names, inputs.data(), inputs.size(),
                                       output_names, 2);
      return outputs.size() == 2;
    };
  }
  for (int i = 0; i < plan.warm_up_calls; ++i) (void)call(i);

  std::vector<double> walls;
  walls.reserve(static_cast<std::size_t>(plan.timed_calls));
  const double cpu_start = cpu_seconds();
  for (int i = 0; i < plan.timed_calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = call(i);
    walls.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!ok) return 1;
  }
  const double cpu_us = (cpu_seconds() - cpu_start) * 1e6 / plan.timed_calls;
  std::nth_element(walls.begin(), walls.begin() + plan.timed_calls / 2, walls.end());
  std::printf("%.1f %.1f\n", walls[static_cast<std::size_t>(plan.timed_calls / 2)], cpu_us);
  return 0;
}

struct Figures {
  std::vector<double> wall, cpu;
};

bool run_child(const char* self, const Config& config, Graph graph, double& wall, double& cpu) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(self, self, "--config", config.name, graph == Graph::HeavyEncoder ? "--encoder" : "--decoder-joint",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  // The figures are the child's last line; the package's log lines come first.
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  const auto last = output.substr(output.find_last_of('\n') == std::string::npos ? 0 : output.find_last_of('\n') + 1);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(last.c_str(), "%lf %lf", &wall, &cpu) == 2;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Runs every configuration on one graph, round after round, and prints the
// table with the engine against the fastest.
void measure(const char* self, Graph graph) {
  const Plan plan = plan_for(graph);
  std::map<std::string, Figures> figures;
  for (int round = 0; round < plan.rounds; ++round) {
    for (const auto& config : kConfigs) {
      double wall = 0, cpu = 0;
      if (!run_child(self, config, graph, wall, cpu)) {
        std::fprintf(stderr, "configuration %s failed\n", config.name);
        continue;
      }
      figures[config.name].wall.push_back(wall);
      figures[config.name].cpu.push_back(cpu);
    }
  }
  double best_wall = 1e30, best_cpu = 1e30, fastest_cpu = 0;
  std::string fastest;
  for (const auto& [name, f] : figures) {
    if (f.wall.empty()) continue;
    if (median(f.wall) < best_wall) {
      best_wall = median(f.wall);
      fastest = name;
      fastest_cpu = median(f.cpu);
    }
    best_cpu = std::min(best_cpu, median(f.cpu));
  }
  std::printf("%s per configuration (%d rounds of %d calls; medians over rounds, [min, max]):\n", plan.label,
              plan.rounds, plan.timed_calls);
  std::printf("  %-22s %26s %26s  %s\n", "configuration", "wall us/call", "CPU us/call", "what");
  for (const auto& config : kConfigs) {
    const auto& f = figures[config.name];
    if (f.wall.empty()) continue;
    std::printf("  %-22s %8.0f [%6.0f, %6.0f] %8.0f [%6.0f, %6.0f]  %s\n", config.name, median(f.wall),
                *std::min_element(f.wall.begin(), f.wall.end()), *std::max_element(f.wall.begin(), f.wall.end()),
                median(f.cpu), *std::min_element(f.cpu.begin(), f.cpu.end()),
                *std::max_element(f.cpu.begin(), f.cpu.end()), config.what);
  }
  const auto& engine = figures["engine"];
  if (!engine.wall.empty()) {
    // CPU against the least CPU of any configuration, which on a large graph
    // is a single thread's; and against the CPU of the fastest one itself.
    std::printf("engine against the fastest: wall %.2fx, CPU %.2fx (goal <= 1.2x each)\n",
                median(engine.wall) / best_wall, median(engine.cpu) / best_cpu);
    std::printf("  fastest in wall time: %s, whose own CPU the engine's is %.2fx of\n", fastest.c_str(),
                median(engine.cpu) / fastest_cpu);
  }
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--config") == 0) {
    const Graph graph = std::strcmp(argv[3], "--encoder") == 0 ? Graph::HeavyEncoder : Graph::DecoderJoint;
    for (const auto& config : kConfigs)
      if (std::strcmp(config.name, argv[2]) == 0) return run_config(config, graph);
    return 2;
  }
  measure(argv[0], Graph::DecoderJoint);
  measure(argv[0], Graph::HeavyEncoder);
  return 0;
}
