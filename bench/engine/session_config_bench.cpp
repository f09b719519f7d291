// Decoder-joint session call under different thread configurations, on the
// real-size stand-in (640-wide states, 8193 + 5 joint scores).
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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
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

// Child: one configuration; prints "wall_us cpu_us" per call (medians of wall,
// mean of CPU since CPU time cannot be read per call across pool threads).
int run_config(const Config& config) {
  std::shared_ptr<Ort::Env> env;
  std::optional<sondrel::Session> engine_session;
  sondrel::Session* session = nullptr;
  if (std::strcmp(config.name, "engine") == 0) {
    env = sondrel::shared_ort_environment();
    auto made = sondrel::create_session(*env, MURMEL_PARAKEET_BENCH_MODEL, sondrel::OrtAccelerator::Cpu);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().to_string().c_str());
      return 1;
    }
    engine_session.emplace(std::move(made).value());
    session = &*engine_session;
  } else {
    if (config.global_pools) {
      Ort::ThreadingOptions threading;
      threading.SetGlobalIntraOpNumThreads(config.intra);
      threading.SetGlobalInterOpNumThreads(config.inter);
      threading.SetGlobalSpinControl(config.spinning ? 1 : 0);
      env = std::make_shared<Ort::Env>(threading, ORT_LOGGING_LEVEL_ERROR, "config-bench");
    } else {
      env = std::make_shared<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "config-bench");
    }
    auto made = sondrel::create_session(
        *env, MURMEL_PARAKEET_BENCH_MODEL, sondrel::OrtAccelerator::Cpu, [&](Ort::SessionOptions& options) {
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
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().to_string().c_str());
      return 1;
    }
    engine_session.emplace(std::move(made).value());
    session = &*engine_session;
  }

  auto decoder = sondrel::DecoderJoint::create(*session, kEncoderWidth);
  if (!decoder) {
    std::fprintf(stderr, "%s\n", decoder.error().to_string().c_str());
    return 1;
  }
  std::mt19937 rng(11);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> frame(kEncoderWidth);
  for (auto& v : frame) v = normal(rng);
  for (int i = 0; i < kWarmUpCalls; ++i) (void)decoder->step(frame, 0);

  std::vector<double> walls;
  walls.reserve(kTimedCalls);
  const double cpu_start = cpu_seconds();
  for (int i = 0; i < kTimedCalls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto scores = decoder->step(frame, i % 8000);
    walls.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!scores) return 1;
  }
  const double cpu_us = (cpu_seconds() - cpu_start) * 1e6 / kTimedCalls;
  std::nth_element(walls.begin(), walls.begin() + kTimedCalls / 2, walls.end());
  std::printf("%.1f %.1f\n", walls[kTimedCalls / 2], cpu_us);
  return 0;
}

struct Figures {
  std::vector<double> wall, cpu;
};

bool run_child(const char* self, const Config& config, double& wall, double& cpu) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(self, self, "--config", config.name, static_cast<char*>(nullptr));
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

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--config") == 0) {
    for (const auto& config : kConfigs)
      if (std::strcmp(config.name, argv[2]) == 0) return run_config(config);
    return 2;
  }
  std::map<std::string, Figures> figures;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& config : kConfigs) {
      double wall = 0, cpu = 0;
      if (!run_child(argv[0], config, wall, cpu)) {
        std::fprintf(stderr, "configuration %s failed\n", config.name);
        continue;
      }
      figures[config.name].wall.push_back(wall);
      figures[config.name].cpu.push_back(cpu);
    }
  }
  double best_wall = 1e30, best_cpu = 1e30;
  for (const auto& [name, f] : figures) {
    if (f.wall.empty()) continue;
    best_wall = std::min(best_wall, median(f.wall));
    best_cpu = std::min(best_cpu, median(f.cpu));
  }
  std::printf("decoder-joint call per configuration (%d rounds of %d calls; medians over rounds, [min, max]):\n",
              kRounds, kTimedCalls);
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
  if (!engine.wall.empty())
    std::printf("engine against the fastest: wall %.2fx, CPU %.2fx (goal <= 1.2x each)\n",
                median(engine.wall) / best_wall, median(engine.cpu) / best_cpu);
  return 0;
}
