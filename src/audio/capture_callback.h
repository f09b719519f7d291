#pragma once
// The data and error callbacks of an input stream: every device buffer, in
// whatever capturable format and channel count, becomes one mono float chunk
// on the audio channel. Runs on the audio library's capture thread, so it only
// converts and hands over; failures are counted here and logged by the worker.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_chunk.h"
#include "platform/audio_host.h"

namespace murmel::audio {

// Sample conversions to float, one per capturable format.
inline float sample_to_float(float x) { return x; }
inline float sample_to_float(std::int16_t x) { return static_cast<float>(x) / 32768.0f; }
inline float sample_to_float(std::int32_t x) { return static_cast<float>(x) * (1.0f / 2147483648.0f); }
inline float sample_to_float(std::int8_t x) { return static_cast<float>(x) / 128.0f; }
inline float sample_to_float(std::uint8_t x) { return static_cast<float>(static_cast<std::int8_t>(x ^ 0x80u)) / 128.0f; }

// Shared between the callbacks (writers) and the worker (reader).
class CaptureStats {
 public:
  void count_failed_send() { failed_sends_.fetch_add(1, std::memory_order_relaxed); }
  // Never waits: when the worker is reading the text, this one's text is lost
  // but it is still counted.
  void record_stream_error(std::string_view error);

  std::uint64_t failed_sends() const { return failed_sends_.load(std::memory_order_relaxed); }
  std::uint64_t stream_errors() const { return stream_errors_.load(std::memory_order_acquire); }
  std::string last_stream_error() const;

 private:
  std::atomic<std::uint64_t> failed_sends_{0};
  std::atomic<std::uint64_t> stream_errors_{0};
  mutable std::mutex text_mutex_;
  std::string last_error_;
};

// The state one stream's data callback owns.
class CaptureCallback {
 public:
  CaptureCallback(AudioChannel audio_tx, std::shared_ptr<std::atomic<bool>> stop_flag, std::uint16_t channels,
                  std::shared_ptr<CaptureStats> stats);

  // One device buffer of `samples` interleaved values of type T.
  template <class T>
  void on_buffer(const T* data, std::size_t samples);

 private:
  AudioChannel audio_tx_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  std::size_t channels_;
  std::shared_ptr<CaptureStats> stats_;
  std::vector<float> mono_;
  bool eos_sent_ = false;
};

// The data callback for `format`, or nullptr when the format cannot be captured.
platform::InputDataCallback make_data_callback(platform::SampleFormat format, std::shared_ptr<CaptureCallback> state);
platform::StreamErrorCallback make_error_callback(std::shared_ptr<CaptureStats> stats);

template <class T>
void CaptureCallback::on_buffer(const T* data, std::size_t samples) {
  if (stop_flag_->load(std::memory_order_acquire)) {
    if (!eos_sent_) {
      audio_tx_->send(AudioChunk::EndOfStream());  // a closed channel is fine: nobody waits any more
      eos_sent_ = true;
    }
    return;
  }
  eos_sent_ = false;
  mono_.clear();
  const std::size_t c = channels_ == 0 ? 1 : channels_;
  if (c == 1) {
    for (std::size_t i = 0; i < samples; ++i) mono_.push_back(sample_to_float(data[i]));
  } else {
    const std::size_t frames = samples / c;  // an incomplete last frame is dropped
    const float divisor = static_cast<float>(c);
    for (std::size_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (std::size_t ch = 0; ch < c; ++ch) sum += sample_to_float(data[f * c + ch]);
      mono_.push_back(sum / divisor);
    }
  }
  if (!audio_tx_->send(AudioChunk::Samples(mono_))) stats_->count_failed_send();
}

}  // namespace murmel::audio
