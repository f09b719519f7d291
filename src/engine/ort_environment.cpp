#include "engine/ort_environment.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace sondrel {
namespace {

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
