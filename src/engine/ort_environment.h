#pragma once
// The ONNX Runtime environment of the engine's sessions.
//
// ONNX Runtime keeps one environment per process: the first one created
// decides whether global thread pools exist, and later constructions hand
// back that same environment. The engine asks for one with global pools
// (sized by `engine_thread_settings`) that its three sessions share; when
// another package created the process environment first without them, the
// sessions fall back to per-session pools of the same sizes.
#include <onnxruntime_cxx_api.h>

#include <memory>

namespace sondrel {

struct ThreadSettings {
  int intra_op_threads;  // threads that split one operator
  int inter_op_threads;  // threads that run independent operators at once
  bool spinning;         // whether idle pool threads spin before sleeping
};

// The sizes chosen by measurement on the decoder-joint (bench/engine).
ThreadSettings engine_thread_settings();

// The process environment, created on the first call; kept alive while any
// session holds it.
std::shared_ptr<Ort::Env> shared_ort_environment();

// Whether `env` is the environment `shared_ort_environment` asked global
// thread pools for, and no session has found them missing.
bool has_global_thread_pools(const Ort::Env& env);
// Records that `env` turned out to have no global pools (another package had
// created the process environment first).
void note_no_global_thread_pools(const Ort::Env& env);

}  // namespace sondrel
