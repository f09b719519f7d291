#include "engine/greedy_decoder.h"

namespace sondrel {

std::int64_t pick_token(std::span<const float> scores) {
  if (scores.empty()) return -1;
  // The best value is kept beside its index so that each step compares
  // against a register instead of reloading scores[choice].
  std::size_t choice = 0;
  float best = scores[0];
  for (std::size_t i = 1; i < scores.size(); ++i) {
    const float value = scores[i];
    if (!(best > value)) {
      best = value;
      choice = i;
    }
  }
  return static_cast<std::int64_t>(choice);
}

Result<void> check_encoded_length(std::int64_t limit, std::size_t frame_count) {
  if (limit > 0 && static_cast<std::uint64_t>(limit) > frame_count)
    return EngineError::inference("Encoded length " + std::to_string(limit) + " exceeds the " +
                                  std::to_string(frame_count) + " frames of the encoder output");
  return {};
}

}  // namespace sondrel
