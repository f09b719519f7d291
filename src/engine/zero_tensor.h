#pragma once
// Zero-filled float tensors for the decoder's initial state.
#include "engine/result.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sondrel {

struct ZeroTensor {
  std::array<std::int64_t, 3> shape{};
  std::vector<float> data;  // row-major, all zeros
};

// Fails (instead of aborting) when an axis is negative or the element count
// does not fit in a signed machine word.
Result<ZeroTensor> make_zero_tensor(std::array<std::int64_t, 3> shape);

}  // namespace sondrel
