#pragma once
// SileroModel: the Silero voice-activity model (v4) on ONNX Runtime. One
// inference per 480-sample frame at 16 kHz; the recurrent state (h, c) carries
// from each frame to the next. Not safe for concurrent use.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "hushgate/outcome.h"

namespace hushgate {

class SileroModel {
 public:
  static constexpr std::size_t kFrameSamples = 480;
  static constexpr std::int64_t kSampleRate = 16000;

  // Loads and checks the model: inputs "input", "sr", "h", "c" and float
  // outputs "output", "hn", "cn". A missing file gives
  // "File at `{path}` does not exist"; other failures the runtime's text.
  static Outcome<std::unique_ptr<SileroModel>> create(const std::string& model_path);

  ~SileroModel();
  SileroModel(const SileroModel&) = delete;
  SileroModel& operator=(const SileroModel&) = delete;

  // Speech probability of one frame of kFrameSamples samples. On failure the
  // recurrent state is left as it was.
  Outcome<float> compute(std::span<const float> frame);

  // Returns the recurrent state to zeros.
  void reset_state();

 private:
  struct Impl;
  explicit SileroModel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hushgate
