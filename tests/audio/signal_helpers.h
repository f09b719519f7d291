#pragma once
// Small signal tools for the audio tests: tones and a spectrum peak search.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace murmel::audio::testing {

inline std::vector<float> tone(double frequency, double rate, std::size_t frames, float amplitude = 0.5f,
                               std::size_t channels = 1) {
  std::vector<float> out(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    float v = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    for (std::size_t c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

// Power of `signal` at `frequency` (Goertzel).
inline double power_at(std::span<const float> signal, double frequency, double rate) {
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : signal) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency between `lo` and `hi` Hz on a `step` Hz grid.
inline double peak_frequency(std::span<const float> signal, double rate, double lo = 50, double hi = 7900,
                             double step = 10) {
  double best_f = lo, best_p = -1;
  for (double f = lo; f <= hi; f += step) {
    double p = power_at(signal, f, rate);
    if (p > best_p) {
      best_p = p;
      best_f = f;
    }
  }
  return best_f;
}

inline double rms(std::span<const float> signal) {
  if (signal.empty()) return 0;
  double sum = 0;
  for (float x : signal) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(signal.size()));
}

}  // namespace murmel::audio::testing
