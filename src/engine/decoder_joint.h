#pragma once
// Steps the decoder-joint session one token at a time. All buffers are owned
// here and allocated when it is created, so a step allocates nothing outside
// the session call.
#include "engine/result.h"
#include "engine/session.h"
#include "engine/zero_tensor.h"

#include <onnxruntime_cxx_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sondrel {

class DecoderJoint {
 public:
  // Checks the declared state inputs ("Missing input: input_states_1", ...)
  // and builds zero states of their shapes (first axis, 1, third axis).
  // `frame_width` is D, the values of one encoder frame. `session` is not
  // owned and must outlive this object.
  static Result<DecoderJoint> create(Session& session, std::size_t frame_width);

  DecoderJoint(DecoderJoint&&) noexcept = default;
  DecoderJoint& operator=(DecoderJoint&&) noexcept = default;

  // Zero states, as for a new batch item.
  void reset();

  // Runs one step on `frame` (D values) after `previous_token`. Returns the
  // joint scores with the batch axis removed, valid until the next step.
  Result<std::span<const float>> step(std::span<const float> frame, std::int32_t previous_token);

  // The two pieces of step(), for callers that time the session call alone.
  void prepare(std::span<const float> frame, std::int32_t previous_token);
  Result<std::span<const float>> run();

  // The states produced by the last step replace the current ones.
  void accept() { current_ ^= 1; }

  const std::array<std::int64_t, 3>& state_shape(int which) const { return states_[0][which].shape; }

 private:
  DecoderJoint() = default;
  static Result<DecoderJoint> build(Session& session, std::size_t frame_width);
  Result<std::span<const float>> run_once();
  Result<void> check_first_outputs();

  Session* session_ = nullptr;
  // Heap buffers: the tensor views below point into them and must stay
  // valid when the decoder is moved.
  std::vector<float> frame_;                      // [1, D, 1]
  std::vector<std::int32_t> targets_{0};          // [1, 1]
  std::vector<std::int32_t> target_length_{1};    // [1]
  // Two sets of the two states; set `current_` is read, the other written.
  std::array<std::array<ZeroTensor, 2>, 2> states_;
  int current_ = 0;

  Ort::Value frame_value_{nullptr};
  Ort::Value targets_value_{nullptr};
  Ort::Value target_length_value_{nullptr};
  std::array<std::array<Ort::Value, 2>, 2> state_values_{};  // [set][state]
  Ort::Value logits_{nullptr};  // allocated by the first run, reused after
  std::size_t logits_row_ = 0;  // values after the batch axis
};

}  // namespace sondrel
