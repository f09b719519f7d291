/*
 * Builds a zero-filled float buffer sized to the product of three axes, and aborts rather than
 * overflow.
 */
#include "hushgate/zero_tensor.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace hushgate {

ZeroTensor make_zero_tensor(std::array<std::int64_t, 3> shape) {
  std::int64_t count = 1;
  for (std::int64_t axis : shape) {
    // Checks before multiplying; a zero axis skips the division and makes the count 0. Example:
    // {2, 1, 64} gives 128.
    if (axis < 0 || (axis != 0 && count > std::numeric_limits<std::int64_t>::max() / axis)) {
      std::fprintf(stderr, "make_zero_tensor: shape [%lld, %lld, %lld] is not a valid tensor size\n",
                   static_cast<long long>(shape[0]), static_cast<long long>(shape[1]),
                   static_cast<long long>(shape[2]));
      std::abort();
    }
    count *= axis;
  }
  return ZeroTensor{shape, std::vector<float>(static_cast<std::size_t>(count), 0.0f)};
}

}  // namespace hushgate
