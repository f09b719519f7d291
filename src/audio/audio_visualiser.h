#pragma once
// AudioVisualiser: 16 band levels in [0, 1] between 400 Hz and 4 kHz from the
// raw device-rate samples, one set per 512 gathered samples, for the level
// display. A Hann-windowed 512-point FFT measures the bands.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace murmel::audio {

class AudioVisualiser {
 public:
  static constexpr std::size_t kWindowSize = 512;
  static constexpr std::size_t kNumBuckets = 16;

  explicit AudioVisualiser(std::uint32_t device_rate);
  ~AudioVisualiser();
  AudioVisualiser(const AudioVisualiser&) = delete;
  AudioVisualiser& operator=(const AudioVisualiser&) = delete;

  // Levels, band 0 lowest, once at least 512 samples have gathered; samples
  // beyond the first 512 of that analysis are dropped.
  std::optional<std::vector<float>> feed(std::span<const float> samples);
  void reset() { buffer_.clear(); }

  // FFT-bin range [start, end) of each band.
  const std::vector<std::pair<std::size_t, std::size_t>>& bucket_ranges() const { return bucket_ranges_; }

  static std::vector<std::pair<std::size_t, std::size_t>> compute_bucket_ranges(std::uint32_t device_rate);
  // The neighbour smoothing applied to the levels, in place.
  static void smooth(std::span<float> levels);

 private:
  struct Fft;
  std::unique_ptr<Fft> fft_;
  std::vector<float> window_;
  std::vector<std::pair<std::size_t, std::size_t>> bucket_ranges_;
  std::vector<float> buffer_;
};

}  // namespace murmel::audio
