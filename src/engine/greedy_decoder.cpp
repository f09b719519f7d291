#include "engine/greedy_decoder.h"

namespace sondrel {

std::int64_t pick_token(std::span<const float> scores) {
  if (scores.empty()) return -1;
  std::size_t choice = 0;
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (!(scores[choice] > scores[i])) choice = i;
  return static_cast<std::int64_t>(choice);
}

Result<void> check_encoded_length(std::int64_t limit, std::size_t frame_count) {
  if (limit > 0 && static_cast<std::uint64_t>(limit) > frame_count)
    return EngineError::inference("Encoded length " + std::to_string(limit) + " exceeds the " +
                                  std::to_string(frame_count) + " frames of the encoder output");
  return {};
}

}  // namespace sondrel
