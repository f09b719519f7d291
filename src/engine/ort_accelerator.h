#pragma once
// The process-wide accelerator choice for every session the package creates.
// It is read each time a session is created, so a change affects only
// sessions created afterwards.
#include <cstdint>
#include <string_view>

namespace sondrel {

enum class OrtAccelerator : std::uint8_t {
  Auto = 0,      // CPU only; the value before anyone sets it
  Cpu = 1,       // CPU only
  Cuda = 2,      // not in this build: CPU only, after a warning
  DirectMl = 3,  // DirectML on adapter 0, then CPU
  Rocm = 4,      // not in this build: CPU only, after a warning
};

// "auto", "cpu", "cuda", "directml", "rocm".
std::string_view to_string(OrtAccelerator accelerator);

// Atomic; safe from any thread.
void set_ort_accelerator(OrtAccelerator accelerator);
OrtAccelerator ort_accelerator();

}  // namespace sondrel
