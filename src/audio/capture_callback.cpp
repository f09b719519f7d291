/*
 * Builds an input stream's callbacks. make_data_callback picks a lambda by sample format; the
 * lambda casts each raw buffer to that type and hands it to the shared CaptureCallback.
 * make_error_callback sends stream errors into CaptureStats, whose counters and last error text
 * the worker reads.
 */
#include "audio/capture_callback.h"

namespace murmel::audio {

void CaptureStats::record_stream_error(std::string_view error) {
  {
    std::unique_lock lock(text_mutex_, std::try_to_lock);
    if (lock.owns_lock()) last_error_.assign(error);
  }
  stream_errors_.fetch_add(1, std::memory_order_release);
}

std::string CaptureStats::last_stream_error() const {
  std::lock_guard lock(text_mutex_);
  return last_error_;
}

CaptureCallback::CaptureCallback(AudioChannel audio_tx, std::shared_ptr<std::atomic<bool>> stop_flag,
                                 std::uint16_t channels, std::shared_ptr<CaptureStats> stats)
    : audio_tx_(std::move(audio_tx)),
      stop_flag_(std::move(stop_flag)),
      channels_(channels),
      stats_(std::move(stats)) {
  // Reserved up front so that buffers of up to 4096 mono samples need no allocation on the capture
  // thread.
  mono_.reserve(4096);
}

namespace {

template <class T>
platform::InputDataCallback typed_callback(std::shared_ptr<CaptureCallback> state) {
  // The lambda's copy of the shared pointer keeps the CaptureCallback alive for as long as the
  // stream holds the callback.
  return [state = std::move(state)](const void* data, std::size_t samples) {
    state->on_buffer(static_cast<const T*>(data), samples);
  };
}

}  // namespace

platform::InputDataCallback make_data_callback(platform::SampleFormat format, std::shared_ptr<CaptureCallback> state) {
  using platform::SampleFormat;
  switch (format) {
    case SampleFormat::F32: return typed_callback<float>(std::move(state));
    case SampleFormat::I16: return typed_callback<std::int16_t>(std::move(state));
    case SampleFormat::I32: return typed_callback<std::int32_t>(std::move(state));
    case SampleFormat::I8: return typed_callback<std::int8_t>(std::move(state));
    case SampleFormat::U8: return typed_callback<std::uint8_t>(std::move(state));
    default: return nullptr;
  }
}

platform::StreamErrorCallback make_error_callback(std::shared_ptr<CaptureStats> stats) {
  return [stats = std::move(stats)](std::string_view error) { stats->record_stream_error(error); };
}

}  // namespace murmel::audio
