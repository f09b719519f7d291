#pragma once
// make_zero_tensor: a zero-filled float tensor of three axes, row-major.
#include <array>
#include <cstdint>
#include <vector>

namespace hushgate {

struct ZeroTensor {
  std::array<std::int64_t, 3> shape{};
  std::vector<float> data;  // shape[0] * shape[1] * shape[2] values, row-major
};

// Aborts on a negative axis or an element count that does not fit in a
// signed machine word: such a shape is a programming error.
ZeroTensor make_zero_tensor(std::array<std::int64_t, 3> shape);

}  // namespace hushgate
