/*
 * Builds ONNX Runtime sessions from a plan derived from the accelerator choice and records each
 * model's input and output names, types and shapes. create_session asks plan_session for the
 * optimisation level, execution mode, memory-pattern setting and provider list. It then builds the
 * options for global thread pools when the environment is marked as having them, and retries with
 * per-session pools if that construction throws. That failure is noted, so later sessions go
 * straight to their own pools. Providers that fail to register are left out, and the ones that did
 * register are kept with the session. ONNX Runtime, allocation and standard exceptions become
 * inference errors.
 */
#include "engine/session.h"

#include "engine/ort_environment.h"
#include "engine/package_log.h"

#include <cpu_provider_factory.h>

#include <new>
#include <unordered_map>

namespace sondrel {
namespace {

// Element type and shape are filled in only for tensors; other kinds keep the defaults of
// ValueInfo.
ValueInfo read_value_info(std::string name, const Ort::TypeInfo& type_info) {
  ValueInfo info;
  info.name = std::move(name);
  info.type = type_info.GetONNXType();
  if (info.type == ONNX_TYPE_TENSOR) {
    auto tensor = type_info.GetTensorTypeAndShapeInfo();
    info.element_type = tensor.GetElementType();
    info.shape = tensor.GetShape();
  }
  return info;
}

// Registration failures are skipped: the session is built with whatever
// registered, the CPU at least.
bool register_provider(Ort::SessionOptions& options, ExecutionProvider provider) {
  // Only Ort::Exception is swallowed here; any other exception propagates to create_session's
  // handlers.
  try {
    switch (provider) {
      case ExecutionProvider::DirectMl:
        // Adapter 0. ONNX Runtime builds without DirectML (all but Windows)
        // refuse this with an error.
        options.AppendExecutionProvider("DML", {{"device_id", "0"}});
        return true;
      case ExecutionProvider::Cpu:
        Ort::ThrowOnError(OrtSessionOptionsAppendExecutionProvider_CPU(options, /*use_arena=*/0));
        options.DisableCpuMemArena();
        return true;
    }
  } catch (const Ort::Exception&) {
  }
  // Reached after a caught registration failure, or for a provider that matches no case.
  return false;
}

// The same sizes and spinning choice as the global pools, but owned by this session; spinning is
// set through session config entries.
void use_per_session_threads(Ort::SessionOptions& options, const ThreadSettings& threads) {
  options.SetIntraOpNumThreads(threads.intra_op_threads);
  options.SetInterOpNumThreads(threads.inter_op_threads);
  options.AddConfigEntry("session.intra_op.allow_spinning", threads.spinning ? "1" : "0");
  options.AddConfigEntry("session.inter_op.allow_spinning", threads.spinning ? "1" : "0");
}

}  // namespace

// Used in error messages and model descriptions; any type not listed here prints as "other".
std::string_view element_type_name(ONNXTensorElementDataType type) {
  switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: return "float";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8: return "uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8: return "int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16: return "uint16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16: return "int16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: return "int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING: return "string";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL: return "bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16: return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE: return "double";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32: return "uint32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64: return "uint64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16: return "bfloat16";
    default: return "other";
  }
}

// A float tensor of shape {1, -1, 128} reads "tensor(float)[1, -1, 128]", where -1 is how ONNX
// Runtime reports a dynamic dimension.
std::string ValueInfo::describe() const {
  switch (type) {
    case ONNX_TYPE_TENSOR: {
      std::string text = "tensor(" + std::string(element_type_name(element_type)) + ")[";
      for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
      }
      return text + "]";
    }
    case ONNX_TYPE_SEQUENCE: return "sequence";
    case ONNX_TYPE_MAP: return "map";
    case ONNX_TYPE_OPTIONAL: return "optional";
    case ONNX_TYPE_SPARSETENSOR: return "sparse tensor";
    default: return "unknown";
  }
}

SessionPlan plan_session(OrtAccelerator accelerator) {
  using detail::kSessionTarget;
  SessionPlan plan;
  plan.optimization_level = ORT_ENABLE_ALL;
  // DirectML cannot run in parallel mode nor with memory-pattern planning.
  plan.execution_mode = accelerator == OrtAccelerator::DirectMl ? ORT_SEQUENTIAL : ORT_PARALLEL;
  plan.memory_pattern = accelerator != OrtAccelerator::DirectMl;
  switch (accelerator) {
    case OrtAccelerator::Cuda:
      detail::log(spdlog::level::warn, kSessionTarget,
                  "CUDA acceleration is not available in this build, using the CPU instead");
      break;
    case OrtAccelerator::Rocm:
      detail::log(spdlog::level::warn, kSessionTarget,
                  "ROCm acceleration is not available in this build, using the CPU instead");
      break;
    case OrtAccelerator::DirectMl: plan.providers.push_back(ExecutionProvider::DirectMl); break;
    case OrtAccelerator::Auto:
    case OrtAccelerator::Cpu: break;
  }
  // The CPU is appended last in every case, as the fallback. DirectMl gives [DirectMl, Cpu], and
  // Cuda gives [Cpu] after its warning.
  plan.providers.push_back(ExecutionProvider::Cpu);
  return plan;
}

Session::Session(Ort::Session session, SessionPlan plan, std::vector<ExecutionProvider> registered)
    : session_(std::move(session)), plan_(std::move(plan)), registered_(std::move(registered)) {
  // The allocated names are copied into the ValueInfo strings before each temporary returned by
  // Get*NameAllocated frees them.
  Ort::AllocatorWithDefaultOptions allocator;
  for (std::size_t i = 0; i < session_.GetInputCount(); ++i)
    inputs_.push_back(read_value_info(session_.GetInputNameAllocated(i, allocator).get(), session_.GetInputTypeInfo(i)));
  for (std::size_t i = 0; i < session_.GetOutputCount(); ++i)
    outputs_.push_back(
        read_value_info(session_.GetOutputNameAllocated(i, allocator).get(), session_.GetOutputTypeInfo(i)));
}

// A linear scan returning the first match, or null when no input has that name.
const ValueInfo* Session::input(std::string_view name) const {
  for (const auto& info : inputs_)
    if (info.name == name) return &info;
  return nullptr;
}

const ValueInfo* Session::output(std::string_view name) const {
  for (const auto& info : outputs_)
    if (info.name == name) return &info;
  return nullptr;
}

Result<Session> create_session(Ort::Env& env, const std::filesystem::path& path, OrtAccelerator accelerator,
                               const std::function<void(Ort::SessionOptions&)>& adjust) {
  using detail::kSessionTarget;
  try {
    SessionPlan plan = plan_session(accelerator);
    std::vector<ExecutionProvider> registered;
    // Options are rebuilt from scratch for each attempt, and `registered` is cleared, so it lists
    // only the providers of the attempt that produced the session.
    auto build_options = [&](bool global_pools) {
      Ort::SessionOptions options;
      options.SetGraphOptimizationLevel(plan.optimization_level);
      options.SetExecutionMode(plan.execution_mode);
      if (!plan.memory_pattern) options.DisableMemPattern();
      if (global_pools)
        options.DisablePerSessionThreads();
      else
        use_per_session_threads(options, engine_thread_settings());
      registered.clear();
      for (auto provider : plan.providers)
        if (register_provider(options, provider)) registered.push_back(provider);
      // Runs last, so the caller's adjustments override anything the plan set.
      if (adjust) adjust(options);
      return options;
    };

    Ort::Session ort_session{nullptr};
    if (has_global_thread_pools(env)) {
      try {
        // The environment's global pools are used instead of starting threads for this session.
        ort_session = Ort::Session(env, path.c_str(), build_options(true));
      } catch (const Ort::Exception& e) {
        // Another package created the process environment first, without
        // global pools: this and later sessions get pools of their own.
        detail::log(spdlog::level::debug, kSessionTarget, "No global thread pools ({}), using per-session pools",
                    e.what());
        // Later calls of has_global_thread_pools return false for this environment, so other
        // sessions skip the failing attempt.
        note_no_global_thread_pools(env);
      }
    }
    // Also runs after a failed global-pool attempt. If the model itself cannot be loaded, this
    // throws again and the outer handler reports it.
    if (!ort_session) ort_session = Ort::Session(env, path.c_str(), build_options(false));

    Session session(std::move(ort_session), std::move(plan), std::move(registered));
    // Checked once, so describe() strings are not built when info lines would be dropped.
    if (detail::log_enabled(spdlog::level::info)) {
      for (const auto& info : session.inputs())
        detail::log(spdlog::level::info, kSessionTarget, "Model input: name={}, type={}", info.name, info.describe());
      for (const auto& info : session.outputs())
        detail::log(spdlog::level::info, kSessionTarget, "Model output: name={}, type={}", info.name,
                    info.describe());
    }
    return session;
  } catch (const Ort::Exception& e) {
    return EngineError::inference(e.what());
  } catch (const std::bad_alloc&) {
    return EngineError::inference("Out of memory while creating the session for " + quoted(path));
  } catch (const std::exception& e) {
    return EngineError::inference(e.what());
  }
}

}  // namespace sondrel
