#pragma once
// FrameResampler: device-rate mono samples in, 16 kHz frames of 480 samples
// out. The converter works on fixed input blocks of 1024 samples; at exactly
// 16 kHz there is no converter and samples go straight to the frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "util/result.h"

namespace murmel::audio {

class FrameResampler {
 public:
  static constexpr std::size_t kChunkIn = 1024;
  static constexpr std::size_t kFrameSamples = 480;  // 30 ms at 16 kHz
  static constexpr std::uint32_t kOutputRate = 16000;

  // Receives every completed frame; the view is valid during the call only.
  using FrameSink = std::function<void(std::span<const float> frame)>;

  // Fails with "Failed to create resampler" (a rate of 0 Hz, or the converter's error).
  static util::Result<std::unique_ptr<FrameResampler>> create(std::uint32_t device_rate);
  ~FrameResampler();
  FrameResampler(const FrameResampler&) = delete;
  FrameResampler& operator=(const FrameResampler&) = delete;

  void push(std::span<const float> samples, const FrameSink& sink);
  // Completes the input block and the last frame with zeros and emits them.
  // The converter's own delay is flushed too, so no tail of the input is lost.
  void finish(const FrameSink& sink);

  bool has_converter() const;
  std::size_t pending_samples() const { return pending_.size(); }
  std::size_t buffered_input_samples() const { return in_buf_.size(); }

 private:
  class Converter;
  explicit FrameResampler(std::unique_ptr<Converter> converter);
  void convert_block(const FrameSink& sink);
  void accumulate(std::span<const float> data, const FrameSink& sink);

  std::unique_ptr<Converter> converter_;  // null at 16 kHz
  std::vector<float> in_buf_;
  std::vector<float> out_buf_;
  std::vector<float> pending_;
};

}  // namespace murmel::audio
