/*
 * Turns device-rate mono audio into fixed-size frames at kOutputRate for a sink. push gathers
 * input into kChunkIn blocks, converts each full block through a soxr converter and slices the
 * output into frames. When the device already runs at kOutputRate there is no converter, and input
 * is framed directly. finish closes each recording: it converts the last partial block, drains the
 * converter's delay, resets the converter and pads the final frame with zeros.
 */
#include "audio/frame_resampler.h"

#include <soxr.h>

#include <algorithm>

namespace murmel::audio {

// RAII owner of one soxr converter: device rate to 16 kHz, one channel, floats.
class FrameResampler::Converter {
 public:
  static std::unique_ptr<Converter> create(std::uint32_t device_rate) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One channel in and out, interleaved 32-bit floats, high quality. Both the error text and the
    // handle are checked before use.
    soxr_t handle = soxr_create(device_rate, kOutputRate, 1, &error, &io, &quality, nullptr);
    if (error || !handle) {
      if (handle) soxr_delete(handle);
      return nullptr;
    }
    return std::unique_ptr<Converter>(new Converter(handle));
  }
  ~Converter() { soxr_delete(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in` (nullptr: flush the converter's delay) into `out`, which
  // is resized to the samples produced. False on a converter error.
  bool process(const float* in, std::size_t count, std::vector<float>& out) {
    out.clear();
    std::size_t consumed_total = 0;
    for (;;) {
      std::size_t before = out.size();
      // Output grows by kScratch on each pass. A pass that fills all of kScratch may leave more
      // output waiting, so the loop repeats and appends after what earlier passes produced.
      out.resize(before + kScratch);
      std::size_t consumed = 0, produced = 0;
      soxr_error_t error = soxr_process(handle_, in ? in + consumed_total : nullptr, in ? count - consumed_total : 0,
                                        &consumed, out.data() + before, kScratch, &produced);
      out.resize(before + produced);
      if (error) return false;
      consumed_total += consumed;
      // Stop once the input is taken and the converter has nothing more ready.
      if (produced < kScratch && (!in || consumed_total >= count)) break;
    }
    return true;
  }

  void clear() { soxr_clear(handle_); }

 private:
  static constexpr std::size_t kScratch = 4096;
  explicit Converter(soxr_t handle) : handle_(handle) {}
  soxr_t handle_;
};

FrameResampler::FrameResampler(std::unique_ptr<Converter> converter) : converter_(std::move(converter)) {
  in_buf_.reserve(kChunkIn);
  out_buf_.reserve(8192);
  pending_.reserve(kFrameSamples);
}

FrameResampler::~FrameResampler() = default;

util::Result<std::unique_ptr<FrameResampler>> FrameResampler::create(std::uint32_t device_rate) {
  // A zero rate is refused here and never reaches soxr. An equal rate skips the converter and
  // frames the input as it is.
  if (device_rate == 0) return util::fail("Failed to create resampler");
  std::unique_ptr<Converter> converter;
  if (device_rate != kOutputRate) {
    converter = Converter::create(device_rate);
    if (!converter) return util::fail("Failed to create resampler");
  }
  return std::unique_ptr<FrameResampler>(new FrameResampler(std::move(converter)));
}

bool FrameResampler::has_converter() const { return converter_ != nullptr; }

void FrameResampler::accumulate(std::span<const float> data, const FrameSink& sink) {
  while (!data.empty()) {
    // Take only what completes the current frame, so the sink always sees exactly kFrameSamples.
    // pending_ is cleared right after, so the sink must copy whatever it keeps.
    std::size_t take = std::min(data.size(), kFrameSamples - pending_.size());
    pending_.insert(pending_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    data = data.subspan(take);
    if (pending_.size() == kFrameSamples) {
      sink(pending_);
      pending_.clear();
    }
  }
}

void FrameResampler::convert_block(const FrameSink& sink) {
  // A block that fails to convert is dropped; the next one goes on.
  if (converter_->process(in_buf_.data(), in_buf_.size(), out_buf_)) accumulate(out_buf_, sink);
  // Cleared even after a failed conversion, so a bad block is never retried.
  in_buf_.clear();
}

void FrameResampler::push(std::span<const float> samples, const FrameSink& sink) {
  if (!converter_) {
    accumulate(samples, sink);
    return;
  }
  while (!samples.empty()) {
    std::size_t take = std::min(samples.size(), kChunkIn - in_buf_.size());
    in_buf_.insert(in_buf_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (in_buf_.size() == kChunkIn) convert_block(sink);
  }
}

void FrameResampler::finish(const FrameSink& sink) {
  if (converter_) {
    if (!in_buf_.empty()) {
      // A partial block is padded with silence to a full block, which adds that silence to the end
      // of the recording.
      in_buf_.resize(kChunkIn, 0.0f);
      convert_block(sink);
    }
    if (converter_->process(nullptr, 0, out_buf_)) accumulate(out_buf_, sink);
    // Resets the converter after the flush, so the next recording starts without the previous
    // one's state.
    converter_->clear();
  }
  if (!pending_.empty()) {
    pending_.resize(kFrameSamples, 0.0f);
    sink(pending_);
    pending_.clear();
  }
}

}  // namespace murmel::audio
