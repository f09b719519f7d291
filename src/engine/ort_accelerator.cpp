/*
 * Keeps the process-wide accelerator choice in one atomic byte, with conversions to its text name
 * and back to the enum. Relaxed ordering suffices because the byte is the only state shared and
 * nothing else is published with it.
 */
#include "engine/ort_accelerator.h"

#include <atomic>

namespace sondrel {
namespace {

// One byte shared by the whole process; written by the manager, read at
// every session creation.
std::atomic<std::uint8_t> g_accelerator{static_cast<std::uint8_t>(OrtAccelerator::Auto)};

}  // namespace

std::string_view to_string(OrtAccelerator accelerator) {
  switch (accelerator) {
    case OrtAccelerator::Auto: return "auto";
    case OrtAccelerator::Cpu: return "cpu";
    case OrtAccelerator::Cuda: return "cuda";
    case OrtAccelerator::DirectMl: return "directml";
    case OrtAccelerator::Rocm: return "rocm";
  }
  // Reached only for a value outside the enumerators, such as one cast from a raw byte.
  return "auto";
}

void set_ort_accelerator(OrtAccelerator accelerator) {
  g_accelerator.store(static_cast<std::uint8_t>(accelerator), std::memory_order_relaxed);
}

OrtAccelerator ort_accelerator() {
  auto raw = g_accelerator.load(std::memory_order_relaxed);
  // A stored byte above Rocm (4), for example 7 cast into the enum and set, reads back as Auto.
  return raw <= static_cast<std::uint8_t>(OrtAccelerator::Rocm) ? static_cast<OrtAccelerator>(raw)
                                                                 : OrtAccelerator::Auto;
}

}  // namespace sondrel
