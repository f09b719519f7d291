/*
 * Runs the decoder-joint network one step at a time over buffers fixed when it is built. build
 * reads the two declared state shapes, allocates two sets of zero states and wraps every input and
 * state buffer in a tensor view once. run_once reads state set current_ and writes the other, so
 * the caller keeps the new states with accept or drops them by not calling it. The scores output
 * is allocated by ONNX Runtime on the first run, checked, and reused by every later run.
 */
#include "engine/decoder_joint.h"

#include <algorithm>
#include <string>

namespace sondrel {
namespace {

// Names in the order the session call passes its values; indices 3 and 4 are the two state inputs
// read by build.
constexpr std::array<const char*, 5> kInputNames = {"encoder_outputs", "targets", "target_length", "input_states_1",
                                                    "input_states_2"};
constexpr std::array<const char*, 3> kOutputNames = {"outputs", "output_states_1", "output_states_2"};

std::string shape_text(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  // Example: {2, -1, 640} gives "[2, -1, 640]".
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

// The state shape the model declares for `name`: (first axis, 1, third axis).
Result<std::array<std::int64_t, 3>> declared_state_shape(const Session& session, const std::string& name) {
  const ValueInfo* info = session.input(name);
  if (!info) return EngineError::inference("Missing input: " + name);
  if (!info->is_tensor()) return EngineError::inference("Failed to get tensor shape for " + name);
  const auto& shape = info->shape;
  if (shape.size() < 3)
    return EngineError::inference("Decoder state " + name + " needs 3 axes, the model declares " + shape_text(shape));
  // A negative axis is one the model leaves open; the state buffers need fixed sizes, so it is
  // refused. Example: declared [2, -1, 640] gives {2, 1, 640}.
  if (shape[0] < 0 || shape[2] < 0)
    return EngineError::inference("Decoder state " + name + " needs fixed first and third axes, the model declares " +
                                  shape_text(shape));
  return std::array<std::int64_t, 3>{shape[0], 1, shape[2]};
}

// A tensor over memory owned by the decoder (not by the value).
template <class T>
Ort::Value view(const Ort::MemoryInfo& memory, std::span<T> data, std::span<const std::int64_t> shape) {
  // The tensor points into data without copying it, so data must stay alive and unresized while
  // the value is in use.
  return Ort::Value::CreateTensor<T>(memory, data.data(), data.size(), shape.data(), shape.size());
}

}  // namespace

Result<DecoderJoint> DecoderJoint::create(Session& session, std::size_t frame_width) {
  try {
    return build(session, frame_width);
  } catch (const Ort::Exception& e) {
    return EngineError::inference(e.what());
  } catch (const std::exception& e) {
    return EngineError::inference(std::string("Cannot allocate the decoder state: ") + e.what());
  }
}

Result<DecoderJoint> DecoderJoint::build(Session& session, std::size_t frame_width) {
  // Both shapes are checked before anything is allocated, so a model with a bad state input fails
  // without building any state.
  auto shape_1 = declared_state_shape(session, kInputNames[3]);
  if (!shape_1) return std::move(shape_1).error();
  auto shape_2 = declared_state_shape(session, kInputNames[4]);
  if (!shape_2) return std::move(shape_2).error();

  DecoderJoint decoder;
  decoder.session_ = &session;
  for (auto& set : decoder.states_) {
    for (int which = 0; which < 2; ++which) {
      // Both sets get the same pair of shapes: index 0 takes the shape of input_states_1, index 1
      // that of input_states_2.
      auto zero = make_zero_tensor(which == 0 ? *shape_1 : *shape_2);
      if (!zero) return std::move(zero).error();
      set[which] = std::move(zero).value();
    }
  }
  decoder.frame_.assign(frame_width, 0.0f);
  const auto memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeCPU);
  const std::array<std::int64_t, 3> frame_shape{1, static_cast<std::int64_t>(frame_width), 1};
  const std::array<std::int64_t, 2> targets_shape{1, 1};
  const std::array<std::int64_t, 1> length_shape{1};
  decoder.frame_value_ = view(memory, std::span<float>(decoder.frame_), frame_shape);
  decoder.targets_value_ = view(memory, std::span<std::int32_t>(decoder.targets_), targets_shape);
  decoder.target_length_value_ = view(memory, std::span<std::int32_t>(decoder.target_length_), length_shape);
  for (int set = 0; set < 2; ++set)
    for (int which = 0; which < 2; ++which) {
      auto& tensor = decoder.states_[set][which];
      decoder.state_values_[set][which] = view(memory, std::span<float>(tensor.data), tensor.shape);
    }
  return decoder;
}

void DecoderJoint::reset() {
  for (auto& set : states_)
    for (auto& tensor : set) std::fill(tensor.data.begin(), tensor.data.end(), 0.0f);
  current_ = 0;
}

void DecoderJoint::prepare(std::span<const float> frame, std::int32_t previous_token) {
  // At most D values are copied; values of a longer frame past D are ignored.
  std::copy_n(frame.begin(), std::min(frame.size(), frame_.size()), frame_.begin());
  targets_[0] = previous_token;
}

Result<std::span<const float>> DecoderJoint::step(std::span<const float> frame, std::int32_t previous_token) {
  prepare(frame, previous_token);
  return run();
}

Result<void> DecoderJoint::check_first_outputs() {
  for (const char* name : kOutputNames)
    if (!session_->output(name)) return EngineError::inference(std::string("Missing output: ") + name);
  return {};
}

Result<std::span<const float>> DecoderJoint::run() {
  try {
    return run_once();
  } catch (const Ort::Exception& e) {
    return EngineError::inference(e.what());
  }
}

Result<std::span<const float>> DecoderJoint::run_once() {
  const bool first = !logits_;
  if (first) {
    if (auto checked = check_first_outputs(); !checked) return std::move(checked).error();
  }
  // Example: with current_ 0 the step reads states_[0] and writes states_[1]; after accept
  // current_ is 1 and the next step writes states_[0].
  const int next = current_ ^ 1;
  const std::array<const OrtValue*, 5> inputs = {frame_value_, targets_value_, target_length_value_,
                                                 state_values_[current_][0], state_values_[current_][1]};
  // A null output is allocated by ONNX Runtime: the scores on the first run,
  // whose buffer every later run writes into again.
  std::array<OrtValue*, 3> outputs = {logits_, state_values_[next][0], state_values_[next][1]};
  Ort::Status status(Ort::GetApi().Run(session_->ort(), nullptr, kInputNames.data(), inputs.data(), inputs.size(),
                                       kOutputNames.data(), kOutputNames.size(), outputs.data()));
  if (!status.IsOK()) return EngineError::inference(status.GetErrorMessage());

  if (first) {
    // Takes ownership of the tensor the runtime allocated, so it is released with the decoder.
    logits_ = Ort::Value(outputs[0]);
    auto info = logits_.GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
      auto type = info.GetElementType();
      // Releasing it leaves logits_ null, so the next run is treated as a first run and checks
      // again.
      logits_ = Ort::Value(nullptr);
      return EngineError::inference("Output outputs has element type " + std::string(element_type_name(type)) +
                                    ", expected float");
    }
    auto shape = info.GetShape();
    if (shape.empty() || shape[0] < 1) {
      logits_ = Ort::Value(nullptr);
      return EngineError::inference("Output outputs has shape " + shape_text(shape) + ", expected a batch axis of 1");
    }
    // The span covers one batch row: a scores tensor of shape [1, 1, 1, 1030] holds 1030 values,
    // so logits_row_ is 1030; with a batch axis of 2 it would be half the count.
    logits_row_ = info.GetElementCount() / static_cast<std::size_t>(shape[0]);
  }
  return std::span<const float>(logits_.GetTensorData<float>(), logits_row_);
}

}  // namespace sondrel
