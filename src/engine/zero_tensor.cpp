/*
 * Builds a zero-filled float buffer for a three-axis shape, refusing a negative axis or an element
 * count that would overflow ptrdiff_t; the shape travels with the data so the caller can describe
 * the tensor.
 */
#include "engine/zero_tensor.h"

#include <cstddef>
#include <limits>
#include <string>

namespace sondrel {

Result<ZeroTensor> make_zero_tensor(std::array<std::int64_t, 3> shape) {
  auto describe = [&] {
    return "[" + std::to_string(shape[0]) + ", " + std::to_string(shape[1]) + ", " + std::to_string(shape[2]) + "]";
  };
  std::ptrdiff_t count = 1;
  for (auto axis : shape) {
    if (axis < 0) return EngineError::inference("Tensor shape " + describe() + " has a negative axis");
    // Checks `count * axis` before multiplying; a zero axis skips the check and makes the count 0,
    // so later axes cannot overflow it. [1, 2, 640] gives 1280 floats.
    if (axis != 0 && count > std::numeric_limits<std::ptrdiff_t>::max() / axis)
      return EngineError::inference("Tensor shape " + describe() + " holds too many elements");
    count *= static_cast<std::ptrdiff_t>(axis);
  }
  ZeroTensor tensor;
  tensor.shape = shape;
  tensor.data.assign(static_cast<std::size_t>(count), 0.0f);
  return tensor;
}

}  // namespace sondrel
