#pragma once
// A capture stream on a PulseAudio source, with its own threaded main loop:
// the data callback runs on that loop's thread with each fragment (about
// 10 ms) as the server delivers it, in the stream's own format.
#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio_host.h"

namespace murmel::platform::linux_impl {

// PulseAudio's format for a capturable one, if it has one (none for I8).
std::optional<pa_sample_format_t> pulse_format(SampleFormat format);

class PulseInputStream final : public InputStream {
 public:
  // Connects to `source` (none: the server's default) corked; a source that
  // no longer exists gives way to the default.
  static util::Result<std::unique_ptr<PulseInputStream>> open(const std::optional<std::string>& server,
                                                              std::chrono::milliseconds timeout,
                                                              const std::optional<std::string>& source,
                                                              const StreamConfig& config, InputDataCallback on_data,
                                                              StreamErrorCallback on_error);
  // Stops the loop thread: no callback runs after this returns.
  ~PulseInputStream() override;
  PulseInputStream(const PulseInputStream&) = delete;
  PulseInputStream& operator=(const PulseInputStream&) = delete;

  util::Status play() override;

  // The name of the source the stream records from.
  std::string source_name() const;

 private:
  PulseInputStream(std::chrono::milliseconds timeout, InputDataCallback on_data, StreamErrorCallback on_error);

  util::Status connect_context(const std::optional<std::string>& server);
  // One attempt at the record stream on `source`; the server's error code on failure.
  util::Status connect_stream(const std::optional<std::string>& source, const StreamConfig& config, int& error);
  void drop_stream();
  // Waits until `ready` (checked under the loop lock) or the deadline.
  bool wait_until(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);
  void notify();

  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);

  std::chrono::milliseconds timeout_;
  InputDataCallback on_data_;
  StreamErrorCallback on_error_;
  std::size_t sample_bytes_ = 4;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Under the loop lock.
  bool established_ = false;  // errors are reported from the first READY on
  bool closing_ = false;
  bool cork_done_ = false;
  bool cork_success_ = false;

  std::mutex changed_mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
};

}  // namespace murmel::platform::linux_impl
