#include "engine/ort_environment.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sondrel {
namespace {

// Unless this says no, the first environment of the process starts ONNX
// Runtime's telemetry: a thread that keeps a usage store and a device id in
// the user's cache folder for upload, which an offline program must not do.
// That thread also outlives every environment and still runs while a
// program's exit handlers free what it reads. Set while the program loads,
// before any thread can be reading the environment.
[[maybe_unused]] const bool g_telemetry_off = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

std::mutex g_env_mutex;
std::weak_ptr<Ort::Env> g_env;
const OrtEnv* g_global_pool_env = nullptr;

}  // namespace

// Measured on the real-size decoder-joint (bench/engine/session_config_bench):
// global pools of up to 4 intra-op threads that spin between the many short
// calls of greedy decoding were the fastest in wall time, within 1.1x of the
// cheapest configuration in CPU time.
ThreadSettings engine_thread_settings() {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return ThreadSettings{std::min(cores, 4), 1, true};
}

std::shared_ptr<Ort::Env> shared_ort_environment() {
  std::lock_guard lock(g_env_mutex);
  if (auto env = g_env.lock()) return env;
  const ThreadSettings settings = engine_thread_settings();
  Ort::ThreadingOptions threading;
  threading.SetGlobalIntraOpNumThreads(settings.intra_op_threads);
  threading.SetGlobalInterOpNumThreads(settings.inter_op_threads);
  threading.SetGlobalSpinControl(settings.spinning ? 1 : 0);
  // Hands back the existing process environment, without global pools, when
  // another package created one first; `has_global_thread_pools` tells.
  auto env = std::make_shared<Ort::Env>(threading, ORT_LOGGING_LEVEL_WARNING, "sondrel");
  g_global_pool_env = *env;
  g_env = env;
  return env;
}

bool has_global_thread_pools(const Ort::Env& env) {
  std::lock_guard lock(g_env_mutex);
  return g_global_pool_env != nullptr && static_cast<const OrtEnv*>(env) == g_global_pool_env;
}

void note_no_global_thread_pools(const Ort::Env& env) {
  std::lock_guard lock(g_env_mutex);
  if (static_cast<const OrtEnv*>(env) == g_global_pool_env) g_global_pool_env = nullptr;
}

}  // namespace sondrel
