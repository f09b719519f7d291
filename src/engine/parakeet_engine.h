#pragma once
// The Parakeet TDT speech engine: three ONNX Runtime sessions (preprocessor,
// encoder, decoder-joint) and the token table of one model folder.
//
//   sondrel::set_ort_accelerator(sondrel::OrtAccelerator::Cpu);   // once, process-wide
//   auto engine = sondrel::ParakeetEngine::load(folder);
//   if (!engine) log(engine.error().to_string());
//   auto result = engine->transcribe(samples);  // 16 kHz mono float
//   result->text, result->timestamps (seconds), result->tokens
#include "engine/engine_error.h"
#include "engine/ort_accelerator.h"
#include "engine/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sondrel {

// Most non-blank tokens emitted while staying on one encoder frame.
inline constexpr int MAX_SYMBOLS_PER_FRAME = 10;
// Duration of one encoder frame in seconds.
inline constexpr float FRAME_SECONDS = 0.08f;

// One decoded waveform.
struct TimedResult {
  std::string text;
  std::vector<float> timestamps;    // seconds, one per emitted token
  std::vector<std::string> tokens;  // texts of the emitted tokens, in order
};

// One batch item of the encoder output, [D, T] (D = width values per frame,
// T = frame_count), to [T, D] in `rows`: one contiguous row per frame, as the
// decoder-joint takes them.
void transpose_frames(const float* item, std::size_t width, std::size_t frame_count, float* rows);

class ParakeetEngine {
 public:
  // Reads "encoder-model[.int8].onnx", "decoder_joint-model[.int8].onnx"
  // (the int8 file when present), "nemo128.onnx" and "vocab.txt" from
  // `folder`. The sessions use the accelerator in force at the time.
  static Result<ParakeetEngine> load(const std::filesystem::path& folder);

  ParakeetEngine(ParakeetEngine&&) noexcept;
  ParakeetEngine& operator=(ParakeetEngine&&) noexcept;
  ~ParakeetEngine();

  // `waveforms` is a [B, N] row-major array of 16 kHz samples with
  // B = lengths.size(); lengths[b] is the number of valid samples of row b.
  // One result per row, in row order. Not for concurrent use.
  Result<std::vector<TimedResult>> transcribe_samples(std::span<const float> waveforms,
                                                      std::span<const std::int64_t> lengths);
  // A batch of one waveform.
  Result<TimedResult> transcribe(std::span<const float> samples);

  // Token texts indexed by id ("▁" already turned into a space).
  const std::vector<std::string>& tokens() const;
  std::size_t vocab_size() const;
  std::int32_t blank_id() const;

 private:
  struct Parts;
  explicit ParakeetEngine(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace sondrel
