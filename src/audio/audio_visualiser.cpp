/*
 * Computes the band levels for the level display. The constructor builds a Hann window and, for
 * the device rate, the FFT-bin range of each band. feed gathers samples until a full window is
 * there, then removes the mean, applies the window and transforms the result. It averages the
 * power over each band's bins, maps that to dB and then to [0, 1], and smooths neighbouring bands.
 */
#include "audio/audio_visualiser.h"

#include <kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace murmel::audio {

// RAII owner of the planned 512-point forward transform and its work area.
struct AudioVisualiser::Fft {
  kiss_fft_cfg cfg = kiss_fft_alloc(static_cast<int>(kWindowSize), 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> input = std::vector<kiss_fft_cpx>(kWindowSize);
  std::vector<kiss_fft_cpx> output = std::vector<kiss_fft_cpx>(kWindowSize);
  ~Fft() { kiss_fft_free(cfg); }
};

namespace {

// Truncation toward zero into an unsigned size, saturating at both ends.
std::size_t to_bin(float value) {
  // NaN and negative values fall here, because NaN compares false.
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> AudioVisualiser::compute_bucket_ranges(std::uint32_t device_rate) {
  const float rate = static_cast<float>(device_rate);
  const float nyquist = 0.5f * rate;
  const float lo = std::min(nyquist, 400.0f);
  const float hi = std::min(nyquist, 4000.0f);
  const float n = static_cast<float>(kWindowSize);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ranges.reserve(kNumBuckets);
  for (std::size_t k = 0; k < kNumBuckets; ++k) {
    const float a = static_cast<float>(k) * 0.0625f;
    const float b = static_cast<float>(k + 1) * 0.0625f;
    // Band edges grow quadratically from lo to hi. At 16 kHz one bin is 31.25 Hz, so band 0 spans
    // 400 to about 414 Hz (bins [12, 13)) and band 15 spans about 3564 to 4000 Hz (bins [114,
    // 128)).
    std::size_t start = to_bin((a * a * (hi - lo) + lo) * n / rate);
    std::size_t end = to_bin((b * b * (hi - lo) + lo) * n / rate);
    // Every band gets at least one bin, but the clamps below can still empty a band at device
    // rates of 800 Hz or less; feed leaves such a band at 0.
    if (end <= start) end = start + 1;
    start = std::min<std::size_t>(start, kWindowSize / 2);
    end = std::min<std::size_t>(end, kWindowSize / 2);
    ranges.emplace_back(start, end);
  }
  return ranges;
}

void AudioVisualiser::smooth(std::span<float> levels) {
  // In place, upwards: the lower neighbour is already smoothed.
  for (std::size_t b = 1; b + 1 < levels.size(); ++b) {
    // The first and last levels are left unchanged.
    levels[b] = (0.15f * levels[b - 1] + 0.7f * levels[b]) + 0.15f * levels[b + 1];
  }
}

AudioVisualiser::AudioVisualiser(std::uint32_t device_rate)
    : fft_(std::make_unique<Fft>()), bucket_ranges_(compute_bucket_ranges(device_rate)) {
  window_.resize(kWindowSize);
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  const float step = 1.0f / static_cast<float>(kWindowSize);
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    // Periodic Hann window: 0 at i = 0 and 1 at i = 256.
    window_[i] = (1.0f - std::cos(static_cast<float>(i) * two_pi * step)) * 0.5f;
  }
  buffer_.reserve(2 * kWindowSize);
}

AudioVisualiser::~AudioVisualiser() = default;

std::optional<std::vector<float>> AudioVisualiser::feed(std::span<const float> samples) {
  buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  if (buffer_.size() < kWindowSize) return std::nullopt;

  float sum = 0.0f;
  // Removing the mean first stops a DC offset from leaking through the window into nearby bins.
  for (std::size_t i = 0; i < kWindowSize; ++i) sum += buffer_[i];
  const float mean = sum / static_cast<float>(kWindowSize);
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    fft_->input[i].r = (buffer_[i] - mean) * window_[i];
    fft_->input[i].i = 0.0f;
  }
  kiss_fft(fft_->cfg, fft_->input.data(), fft_->output.data());

  std::vector<float> levels(kNumBuckets, 0.0f);
  for (std::size_t band = 0; band < kNumBuckets; ++band) {
    const auto [start, end] = bucket_ranges_[band];
    if (!(start < end && end <= kWindowSize / 2)) continue;
    float power = 0.0f;
    for (std::size_t k = start; k < end; ++k) {
      const float magnitude = std::hypot(fft_->output[k].r, fft_->output[k].i);
      power += magnitude * magnitude;
    }
    power /= static_cast<float>(end - start);
    const float db = power > 1e-12f ? 20.0f * std::log10(std::sqrt(power) / static_cast<float>(kWindowSize)) : -80.0f;
    // Maps -55 dB to 0 and -8 dB to 1. For example, -31.5 dB gives 0.5, and (0.5 x 1.3)^0.7 is
    // about 0.74. Any normalised value from about 0.77 upward reaches 1.
    const float normalised = std::clamp((db + 55.0f) / 47.0f, 0.0f, 1.0f);
    levels[band] = std::clamp(std::pow(normalised * 1.3f, 0.7f), 0.0f, 1.0f);
  }
  smooth(levels);
  buffer_.clear();  // the rest beyond the analysed 512 samples is not carried over
  return levels;
}

}  // namespace murmel::audio
