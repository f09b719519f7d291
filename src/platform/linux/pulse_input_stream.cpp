/*
 * Runs a capture stream on its own threaded main loop. open checks the config, connects a context,
 * then creates the record stream corked. If the named source is gone, it tries once more on the
 * default. The calling thread and the loop thread share state under the loop lock (LoopLock). They
 * also share a change counter under changed_mutex_: every state callback and the cork reply bump
 * it through notify, and wait_until sleeps on it. play uncorks, on_read passes fragments to
 * on_data_ on the loop thread, and the destructor sets closing_ so teardown is not reported as an
 * error.
 */
#include "platform/linux/pulse_input_stream.h"

#include <pulse/error.h>

namespace murmel::platform::linux_impl {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One fragment of the server's buffer: what each data callback carries.
constexpr pa_usec_t kFragmentUsec = 10'000;

// Holds the loop lock for a scope on the calling thread (never on the loop's own).
class LoopLock {
 public:
  // Locks on construction. Callbacks on the loop thread already run with this lock held, so
  // LoopLock is used only from other threads.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return PA_SAMPLE_FLOAT32NE;
    case SampleFormat::I16: return PA_SAMPLE_S16NE;
    case SampleFormat::I32: return PA_SAMPLE_S32NE;
    case SampleFormat::U8: return PA_SAMPLE_U8;
    // Formats with no PulseAudio counterpart land here; open rejects them before connecting.
    default: return std::nullopt;
  }
}

PulseInputStream::PulseInputStream(std::chrono::milliseconds timeout, InputDataCallback on_data,
                                   StreamErrorCallback on_error)
    : timeout_(timeout), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

util::Result<std::unique_ptr<PulseInputStream>> PulseInputStream::open(const std::optional<std::string>& server,
                                                                       std::chrono::milliseconds timeout,
                                                                       const std::optional<std::string>& source,
                                                                       const StreamConfig& config,
                                                                       InputDataCallback on_data,
                                                                       StreamErrorCallback on_error) {
  if (!on_data) return util::fail("no data callback");
  if (!pulse_format(config.format)) {
    return util::fail("PulseAudio cannot capture " + std::string(sample_format_name(config.format)));
  }
  // Channels must also fit the uint8 field that connect_stream fills in.
  if (config.channels == 0 || config.channels > PA_CHANNELS_MAX || config.sample_rate == 0 ||
      config.sample_rate > PA_RATE_MAX) {
    return util::fail("invalid stream configuration");
  }
  std::unique_ptr<PulseInputStream> stream(new PulseInputStream(timeout, std::move(on_data), std::move(on_error)));
  // on_read uses this to turn byte counts into sample counts.
  stream->sample_bytes_ = sample_format_bytes(config.format);
  if (auto status = stream->connect_context(server); !status) return util::fail(status.error());
  int error = PA_OK;
  auto connected = stream->connect_stream(source, config, error);
  // Only PA_ERR_NOENTITY on a named source triggers the retry. Any other error, or a failure on
  // the default itself, is returned unchanged.
  if (!connected && source && error == PA_ERR_NOENTITY) {
    // The chosen source went away after it was listed: record from the default.
    stream->drop_stream();
    connected = stream->connect_stream(std::nullopt, config, error);
  }
  if (!connected) return util::fail(connected.error());
  // On any earlier failure, the partly built stream is destroyed on return, and its destructor
  // releases whatever was created.
  return stream;
}

util::Status PulseInputStream::connect_context(const std::optional<std::string>& server) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return util::fail("Failed to create the sound server main loop");
  // The deadline is fixed before connecting, so timeout_ bounds the whole handshake, not each
  // step.
  const auto deadline = SteadyClock::now() + timeout_;
  {
    // The callback and the connect are set up under the lock, and the loop thread starts last
    // inside it, so no callback runs before registration finishes.
    LoopLock lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "murmel");
    if (!context_) return util::fail("Failed to create the sound server context");
    pa_context_set_state_callback(context_, &PulseInputStream::on_context_state, this);
    if (pa_context_connect(context_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return util::fail(std::string("Failed to connect to the sound server: ") +
                        pa_strerror(pa_context_errno(context_)));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return util::fail("Failed to start the sound server main loop");
  }
  bool settled = wait_until(
      [&] {
        auto state = pa_context_get_state(context_);
        // Stops on READY or on any failed or terminated state; the intermediate connecting states
        // keep it waiting.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      deadline);
  LoopLock lock(loop_);
  // The state is read again under the lock, so READY wins even if it arrived just after the wait
  // timed out.
  if (pa_context_get_state(context_) == PA_CONTEXT_READY) return {};
  if (!settled) return util::fail("Failed to connect to the sound server: timed out");
  return util::fail(std::string("Failed to connect to the sound server: ") + pa_strerror(pa_context_errno(context_)));
}

util::Status PulseInputStream::connect_stream(const std::optional<std::string>& source, const StreamConfig& config,
                                              int& error) {
  const auto deadline = SteadyClock::now() + timeout_;
  // For example, F32 at 48000 Hz with 2 channels becomes {FLOAT32NE, 48000, 2}. The dereference
  // cannot fail because open checked the format.
  pa_sample_spec sample_format{*pulse_format(config.format), config.sample_rate, static_cast<std::uint8_t>(config.channels)};
  {
    LoopLock lock(loop_);
    // Mono and stereo in the usual order; other counts take the server's default map.
    pa_channel_map map;
    const pa_channel_map* channel_map = pa_channel_map_init_auto(&map, sample_format.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context_, "Murmel microphone", &sample_format, channel_map);
    if (!stream_) return util::fail(std::string("Failed to create the record stream: ") +
                                    pa_strerror(pa_context_errno(context_)));
    // Both callbacks receive `this`; drop_stream clears them before the stream is released.
    pa_stream_set_state_callback(stream_, &PulseInputStream::on_stream_state, this);
    pa_stream_set_read_callback(stream_, &PulseInputStream::on_read, this);
    pa_buffer_attr attr{};
    // (uint32)-1 leaves maxlength to the server.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for 10 ms per read: 10 ms of stereo F32 at 48 kHz is 480 frames × 8 bytes = 3840 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &sample_format));
    // Starting corked means no data flows until play. ADJUST_LATENCY asks the server to fit its
    // latency to fragsize.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source ? source->c_str() : nullptr, &attr, flags) < 0) {
      // The code goes back to open, which checks it for PA_ERR_NOENTITY.
      error = pa_context_errno(context_);
      return util::fail(std::string("Failed to open the record stream: ") + pa_strerror(error));
    }
  }
  bool settled = wait_until(
      [&] {
        auto state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      },
      deadline);
  LoopLock lock(loop_);
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
    // From here on, failures of the context or the stream go to on_error_.
    established_ = true;
    return {};
  }
  if (!settled) return util::fail("Failed to open the record stream: timed out");
  // A stream that failed after the connect call leaves its code in the context errno, which open
  // checks for the retry.
  error = pa_context_errno(context_);
  return util::fail(std::string("Failed to open the record stream: ") + pa_strerror(error));
}

void PulseInputStream::drop_stream() {
  LoopLock lock(loop_);
  if (!stream_) return;
  // The callbacks are cleared first so the stream's final state change does not reach
  // on_stream_state.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  // Only a live stream is disconnected; a failed or terminated one is just unreferenced.
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

PulseInputStream::~PulseInputStream() {
  // Nothing was created if the loop never was.
  if (!loop_) return;
  {
    LoopLock lock(loop_);
    // Set under the lock so callbacks on the loop thread during teardown see it and stay silent.
    closing_ = true;
  }
  drop_stream();
  {
    LoopLock lock(loop_);
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  // Runs without the lock held, after the stream and the context are released and their callbacks
  // cleared.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

util::Status PulseInputStream::play() {
  const auto deadline = SteadyClock::now() + timeout_;
  {
    LoopLock lock(loop_);
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return util::fail("the record stream is not ready");
    // Both flags are reset under the lock before the request, so a result from an earlier play
    // cannot satisfy this wait.
    cork_done_ = false;
    cork_success_ = false;
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* data) {
          auto* self = static_cast<PulseInputStream*>(data);
          self->cork_success_ = success != 0;
          self->cork_done_ = true;
          self->notify();
        },
        this);
    if (!op) {
      return util::fail(std::string("Failed to start the record stream: ") + pa_strerror(pa_context_errno(context_)));
    }
    // Only the reference is dropped; the callback still runs when the server replies.
    pa_operation_unref(op);
  }
  // The wait also ends if the stream fails meanwhile. wait_until reads the stream state under the
  // loop lock.
  if (!wait_until([&] { return cork_done_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }, deadline)) {
    return util::fail("Failed to start the record stream: timed out");
  }
  LoopLock lock(loop_);
  // A stream that failed before the reply leaves cork_done_ false, and that is reported with the
  // context's error.
  if (!cork_done_ || !cork_success_) {
    return util::fail(std::string("Failed to start the record stream: ") + pa_strerror(pa_context_errno(context_)));
  }
  return {};
}

std::string PulseInputStream::source_name() const {
  LoopLock lock(loop_);
  // This is the device the server attached, which differs from the requested one after the
  // fallback; it is empty when there is no stream.
  const char* name = stream_ ? pa_stream_get_device_name(stream_) : nullptr;
  return name ? name : "";
}

bool PulseInputStream::wait_until(const std::function<bool()>& ready, SteadyClock::time_point deadline) {
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(changed_mutex_);
      // The counter is read before `ready` is checked, so a notify landing between the check and
      // the sleep changes the count and the wait returns at once instead of missing it.
      seen = changes_;
    }
    {
      LoopLock lock(loop_);
      if (ready()) return true;
    }
    std::unique_lock lock(changed_mutex_);
    // Returns false only at the deadline; after any change the predicate is checked again under
    // the loop lock.
    if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return false;
  }
}

void PulseInputStream::notify() {
  {
    std::lock_guard lock(changed_mutex_);
    // Incremented under the mutex so it pairs with the read in wait_until; every waiter is woken.
    ++changes_;
  }
  changed_.notify_all();
}

void PulseInputStream::on_context_state(pa_context* context, void* data) {
  auto* self = static_cast<PulseInputStream*>(data);
  // Reported only after the first READY and not while closing, so failures during open or teardown
  // come back as return values instead. notify runs in every case.
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && self->established_ && !self->closing_ && self->on_error_) {
    self->on_error_("the connection to the sound server was lost");
  }
  self->notify();
}

void PulseInputStream::on_stream_state(pa_stream* stream, void* data) {
  auto* self = static_cast<PulseInputStream*>(data);
  const auto state = pa_stream_get_state(stream);
  // Only FAILED is reported; TERMINATED is not.
  if (state == PA_STREAM_FAILED && self->established_ && !self->closing_ && self->on_error_) {
    self->on_error_("the input stream ended unexpectedly");
  }
  self->notify();
}

void PulseInputStream::on_read(pa_stream* stream, std::size_t, void* data) {
  auto* self = static_cast<PulseInputStream*>(data);
  // Drains everything readable in one callback, one fragment per peek.
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    std::size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0) {
      // Reading stops for this callback after the report, even before established_.
      if (self->on_error_) self->on_error_("Failed to read from the record stream");
      return;
    }
    // An empty peek is not followed by a drop.
    if (length == 0) return;  // nothing buffered after all
    // A hole (no data) is dropped like a fragment the device lost.
    if (bytes) self->on_data_(bytes, length / self->sample_bytes_);
    // Dropped after every non-empty peek, data or hole, to move past the fragment.
    pa_stream_drop(stream);
  }
}

}  // namespace murmel::platform::linux_impl
