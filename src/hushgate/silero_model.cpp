#include "hushgate/silero_model.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "hushgate/zero_tensor.h"

namespace hushgate {
namespace {

// Unless this says no, the first environment of the process starts ONNX
// Runtime's telemetry: a thread that keeps a usage store and a device id in
// the user's cache folder for upload, which an offline program must not do.
// That thread also outlives every environment and still runs while a
// program's exit handlers free what it reads. Set while the program loads,
// before any thread can be reading the environment.
[[maybe_unused]] const bool g_telemetry_off = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

constexpr std::size_t kStateValues = 2 * 1 * 64;
constexpr std::array<std::int64_t, 3> kStateShape{2, 1, 64};
constexpr std::array<const char*, 4> kInputNames{"input", "sr", "h", "c"};
constexpr std::array<const char*, 3> kOutputNames{"output", "hn", "cn"};

Failure failure(std::string text) { return Failure{std::move(text)}; }

// Reads a float tensor output; nullptr with `error` set when it is not one.
const float* float_output(const Ort::Value& value, const char* name, std::size_t& count, std::string& error) {
  if (!value.IsTensor()) {
    error = std::string("output \"") + name + "\" is not a tensor";
    return nullptr;
  }
  auto info = value.GetTensorTypeAndShapeInfo();
  if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    error = std::string("output \"") + name + "\" is not a 32-bit float tensor";
    return nullptr;
  }
  count = info.GetElementCount();
  static const float kNothing = 0.0f;
  // The runtime refuses to hand out the data of an empty tensor.
  return count == 0 ? &kNothing : value.GetTensorData<float>();
}

}  // namespace

struct SileroModel::Impl {
  Ort::Env env{ORT_LOGGING_LEVEL_WARNING, "hushgate"};
  Ort::Session session{nullptr};
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  ZeroTensor h = make_zero_tensor(kStateShape);
  ZeroTensor c = make_zero_tensor(kStateShape);
  std::array<std::int64_t, 1> sample_rate{kSampleRate};
};

SileroModel::SileroModel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SileroModel::~SileroModel() = default;

Outcome<std::unique_ptr<SileroModel>> SileroModel::create(const std::string& model_path) {
  std::error_code ec;
  if (!std::filesystem::exists(model_path, ec)) return failure("File at `" + model_path + "` does not exist");
  try {
    auto impl = std::make_unique<Impl>();
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    impl->session = Ort::Session(impl->env, model_path.c_str(), options);

    Ort::AllocatorWithDefaultOptions alloc;
    std::set<std::string> inputs;
    for (std::size_t i = 0; i < impl->session.GetInputCount(); ++i) {
      inputs.insert(impl->session.GetInputNameAllocated(i, alloc).get());
    }
    for (const char* name : kInputNames) {
      if (!inputs.count(name)) return failure(std::string("model has no input \"") + name + "\"");
    }
    std::set<std::string> float_outputs, outputs;
    for (std::size_t i = 0; i < impl->session.GetOutputCount(); ++i) {
      std::string name = impl->session.GetOutputNameAllocated(i, alloc).get();
      outputs.insert(name);
      auto type = impl->session.GetOutputTypeInfo(i);
      if (type.GetONNXType() == ONNX_TYPE_TENSOR &&
          type.GetTensorTypeAndShapeInfo().GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
        float_outputs.insert(name);
      }
    }
    for (const char* name : kOutputNames) {
      if (!outputs.count(name)) return failure(std::string("model has no output \"") + name + "\"");
      if (!float_outputs.count(name)) {
        return failure(std::string("model output \"") + name + "\" is not a 32-bit float tensor");
      }
    }
    return std::unique_ptr<SileroModel>(new SileroModel(std::move(impl)));
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

void SileroModel::reset_state() {
  std::fill(impl_->h.data.begin(), impl_->h.data.end(), 0.0f);
  std::fill(impl_->c.data.begin(), impl_->c.data.end(), 0.0f);
}

Outcome<float> SileroModel::compute(std::span<const float> frame) {
  if (frame.size() != kFrameSamples) {
    return failure("expected " + std::to_string(kFrameSamples) + " samples, got " + std::to_string(frame.size()));
  }
  try {
    // Fresh copies: the runtime must not see our state while it writes the outputs.
    std::vector<float> input(frame.begin(), frame.end());
    std::array<std::int64_t, 1> sr = impl_->sample_rate;
    std::vector<float> h = impl_->h.data;
    std::vector<float> c = impl_->c.data;
    const std::array<std::int64_t, 2> input_shape{1, static_cast<std::int64_t>(kFrameSamples)};
    const std::array<std::int64_t, 1> sr_shape{1};
    std::array<Ort::Value, 4> values{
        Ort::Value::CreateTensor<float>(impl_->memory, input.data(), input.size(), input_shape.data(),
                                        input_shape.size()),
        Ort::Value::CreateTensor<std::int64_t>(impl_->memory, sr.data(), sr.size(), sr_shape.data(),
                                               sr_shape.size()),
        Ort::Value::CreateTensor<float>(impl_->memory, h.data(), h.size(), kStateShape.data(), kStateShape.size()),
        Ort::Value::CreateTensor<float>(impl_->memory, c.data(), c.size(), kStateShape.data(), kStateShape.size())};
    auto outputs = impl_->session.Run(Ort::RunOptions{nullptr}, kInputNames.data(), values.data(), values.size(),
                                      kOutputNames.data(), kOutputNames.size());
    if (outputs.size() != kOutputNames.size()) return failure("model returned too few outputs");

    // Every output is checked before the state changes, so a bad model
    // cannot leave half an update behind.
    std::string error;
    std::size_t prob_count = 0, hn_count = 0, cn_count = 0;
    const float* prob = float_output(outputs[0], "output", prob_count, error);
    if (!prob) return failure(error);
    const float* hn = float_output(outputs[1], "hn", hn_count, error);
    if (!hn) return failure(error);
    const float* cn = float_output(outputs[2], "cn", cn_count, error);
    if (!cn) return failure(error);
    if (hn_count != kStateValues) {
      return failure("output \"hn\" holds " + std::to_string(hn_count) + " values, expected 128");
    }
    if (cn_count != kStateValues) {
      return failure("output \"cn\" holds " + std::to_string(cn_count) + " values, expected 128");
    }
    if (prob_count == 0) return failure("output \"output\" holds no value");

    std::copy(hn, hn + kStateValues, impl_->h.data.begin());
    std::copy(cn, cn + kStateValues, impl_->c.data.begin());
    return prob[0];
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

}  // namespace hushgate
