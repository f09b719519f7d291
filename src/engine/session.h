#pragma once
// One ONNX Runtime session with the inputs and outputs its model declares,
// read once at creation.
#include "engine/ort_accelerator.h"
#include "engine/result.h"

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

// A declared input or output: name and value type.
struct ValueInfo {
  std::string name;
  ONNXType type = ONNX_TYPE_UNKNOWN;
  // Tensors only:
  ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::vector<std::int64_t> shape;  // -1 for a dynamic axis

  bool is_tensor() const { return type == ONNX_TYPE_TENSOR; }
  // e.g. "tensor(float)[-1, 128, -1]".
  std::string describe() const;
};

std::string_view element_type_name(ONNXTensorElementDataType type);

enum class ExecutionProvider { DirectMl, Cpu };

// What create_session sets on the session options, decided from the
// accelerator before anything is handed to ONNX Runtime.
struct SessionPlan {
  GraphOptimizationLevel optimization_level = ORT_ENABLE_ALL;
  ExecutionMode execution_mode = ORT_PARALLEL;
  bool memory_pattern = true;
  std::vector<ExecutionProvider> providers;  // registration order; the CPU is always last
};

// Logs the warning for an accelerator this build lacks (cuda, rocm).
SessionPlan plan_session(OrtAccelerator accelerator);

class Session {
 public:
  Ort::Session& ort() { return session_; }
  const std::vector<ValueInfo>& inputs() const { return inputs_; }
  const std::vector<ValueInfo>& outputs() const { return outputs_; }
  // nullptr when the model declares no such name.
  const ValueInfo* input(std::string_view name) const;
  const ValueInfo* output(std::string_view name) const;

  const SessionPlan& plan() const { return plan_; }
  // The providers whose registration succeeded, in order.
  const std::vector<ExecutionProvider>& registered_providers() const { return registered_; }

 private:
  friend Result<Session> create_session(Ort::Env&, const std::filesystem::path&, OrtAccelerator,
                                        const std::function<void(Ort::SessionOptions&)>&);
  Session(Ort::Session session, SessionPlan plan, std::vector<ExecutionProvider> registered);

  Ort::Session session_;
  SessionPlan plan_;
  std::vector<ExecutionProvider> registered_;
  std::vector<ValueInfo> inputs_;
  std::vector<ValueInfo> outputs_;
};

// Builds the options from the accelerator and opens the model at `path`.
// The thread pools are the environment's global ones when `env` has them,
// otherwise per-session pools of the same sizes (see ort_environment.h).
// `adjust`, when given, changes the options last (benchmarks compare
// configurations with it). Every ONNX Runtime failure is an inference error
// with its message.
Result<Session> create_session(Ort::Env& env, const std::filesystem::path& path,
                               OrtAccelerator accelerator = ort_accelerator(),
                               const std::function<void(Ort::SessionOptions&)>& adjust = {});

}  // namespace sondrel
