#include "audio/audio_recorder.h"

#include <atomic>
#include <exception>
#include <system_error>

#include "audio/audio_chunk.h"
#include "audio/audio_visualiser.h"
#include "audio/frame_resampler.h"
#include "audio/input_stream.h"
#include "util/log.h"

namespace murmel::audio {

RecorderErrorKind classify_open_error(std::string_view error) {
  return is_microphone_access_denied(error) ? RecorderErrorKind::PermissionDenied : RecorderErrorKind::General;
}

namespace {

using InitChannel = util::ChannelPtr<util::Status>;

// Everything the worker holds. All shared, so that a worker the recorder had
// to give up on (a hung device) can still finish safely on its own.
struct WorkerContext {
  std::shared_ptr<platform::AudioHost> host;
  AudioChannel audio;
  InitChannel init_tx;
  util::ChannelPtr<RecorderCommand> commands;
  platform::DeviceRef device;
  std::shared_ptr<SharedDetector> vad;
  std::shared_ptr<LevelCallback> level_cb;
  RecorderTimeouts timeouts;
  std::promise<void> finished;
};

class Worker {
 public:
  Worker(WorkerContext& ctx, std::shared_ptr<std::atomic<bool>> stop_flag, OpenedInputStream stream,
         std::unique_ptr<FrameResampler> resampler)
      : ctx_(ctx),
        stop_flag_(std::move(stop_flag)),
        stream_(std::move(stream)),
        resampler_(std::move(resampler)),
        visualiser_(stream_.sample_rate) {}

  ~Worker() {
    report_callback_failures();
    // Silence the callback before the channel goes, then stop the capture. A
    // buffer already under way may still find the channel closed: expected
    // at this point, so not reported.
    stop_flag_->store(true, std::memory_order_release);
    ctx_.audio->close();
    stream_.stream.reset();
  }

  void run() {
    for (;;) {
      auto msg = ctx_.audio->recv_for(ctx_.timeouts.command_poll);
      if (msg.status == util::RecvStatus::Closed) return;
      if (msg.status == util::RecvStatus::Value && msg.value->is_samples()) on_samples(msg.value->samples);
      report_callback_failures();
      // Served after every message and also when no audio comes at all, so
      // a silent device cannot leave stop and close waiting.
      while (auto cmd = ctx_.commands->try_recv()) {
        switch (cmd->kind) {
          case RecorderCommand::Kind::Shutdown:
            stop_flag_->store(true, std::memory_order_release);
            return;
          case RecorderCommand::Kind::Start: on_start(); break;
          case RecorderCommand::Kind::Stop: on_stop(*cmd); break;
        }
      }
    }
  }

 private:
  void on_samples(const std::vector<float>& samples) {
    if (auto levels = visualiser_.feed(samples); levels && ctx_.level_cb && *ctx_.level_cb) {
      try {
        (*ctx_.level_cb)(*levels);
      } catch (const std::exception& e) {
        log::error(kRecorderLogTarget, "Level callback failed: {}", e.what());
      }
    }
    resampler_->push(samples, [this](std::span<const float> frame) { handle_frame(frame, recording_); });
  }

  void handle_frame(std::span<const float> frame, bool recording) {
    if (!recording) return;
    if (!ctx_.vad) {
      recording_buffer_.insert(recording_buffer_.end(), frame.begin(), frame.end());
      return;
    }
    std::lock_guard lock(ctx_.vad->mutex);
    util::Result<VadFrame> result = util::fail("no detector");
    try {
      if (ctx_.vad->detector) result = ctx_.vad->detector->push_frame(frame);
    } catch (const std::exception& e) {
      result = util::fail(e.what());
    }
    // A frame the detector could not judge is kept, as if it were speech.
    std::span<const float> keep = result ? result->speech : frame;
    recording_buffer_.insert(recording_buffer_.end(), keep.begin(), keep.end());
  }

  void on_start() {
    stop_flag_->store(false, std::memory_order_release);
    recording_buffer_.clear();
    visualiser_.reset();
    recording_ = true;
    if (ctx_.vad) {
      std::lock_guard lock(ctx_.vad->mutex);
      if (ctx_.vad->detector) ctx_.vad->detector->reset();
    }
  }

  void on_stop(RecorderCommand& stop) {
    // Whatever happens here, the caller learns that no further reply comes.
    struct CloseReply {
      ReplyChannel& reply;
      ~CloseReply() { reply->close(); }
    } close_reply{stop.reply};
    stop_flag_->store(true, std::memory_order_release);
    auto sink = [this](std::span<const float> frame) { handle_frame(frame, true); };
    for (;;) {
      auto msg = ctx_.audio->recv_for(ctx_.timeouts.end_of_stream);
      if (msg.status != util::RecvStatus::Value) {
        log::warn(kRecorderLogTarget, "Timed out waiting for EndOfStream from audio callback");
        break;
      }
      if (msg.value->is_end_of_stream()) break;
      if (msg.value->is_samples()) resampler_->push(msg.value->samples, sink);
    }
    resampler_->finish(sink);
    std::vector<float> samples;
    samples.swap(recording_buffer_);
    stop.reply->send(std::move(samples));  // a caller that gave up has closed it
    stop_flag_->store(false, std::memory_order_release);
    recording_ = false;
  }

  void report_callback_failures() {
    const auto& stats = *stream_.stats;
    if (auto errors = stats.stream_errors(); errors != seen_stream_errors_) {
      log::error(kRecorderLogTarget, "Stream error: {}", stats.last_stream_error());
      if (errors - seen_stream_errors_ > 1) {
        log::debug(kRecorderLogTarget, "{} stream errors since the last report", errors - seen_stream_errors_);
      }
      seen_stream_errors_ = errors;
    }
    if (auto failed = stats.failed_sends(); failed != seen_failed_sends_) {
      log::error(kRecorderLogTarget, "Failed to send samples");
      seen_failed_sends_ = failed;
    }
  }

  WorkerContext& ctx_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  OpenedInputStream stream_;
  std::unique_ptr<FrameResampler> resampler_;
  AudioVisualiser visualiser_;
  std::vector<float> recording_buffer_;
  bool recording_ = false;
  std::uint64_t seen_stream_errors_ = 0;
  std::uint64_t seen_failed_sends_ = 0;
};

// Runs until Shutdown or the end of the audio channel. The init result is
// sent only once the stream runs and the converter and the level meter exist.
void recorder_worker_loop(std::shared_ptr<WorkerContext> ctx) {
  try {
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    auto opened = open_input_stream(*ctx->host, ctx->device, ctx->audio, stop_flag);
    if (!opened) {
      log::error(kRecorderLogTarget, "{}", opened.error());
      ctx->init_tx->send(util::fail(opened.error()));
    } else {
      auto resampler = FrameResampler::create(opened->sample_rate);
      if (!resampler) {
        stop_flag->store(true);
        opened->stream.reset();
        log::error(kRecorderLogTarget, "{}", resampler.error());
        ctx->init_tx->send(util::fail(resampler.error()));
      } else {
        Worker worker(*ctx, stop_flag, std::move(opened.value()), std::move(resampler.value()));
        ctx->init_tx->send(util::ok());
        worker.run();
      }
    }
  } catch (const std::exception& e) {
    log::error(kRecorderLogTarget, "Recorder worker failed: {}", e.what());
  }
  // Later sends fail; a Stop still queued learns that no reply will come.
  ctx->audio->close();
  ctx->commands->close();
  while (auto cmd = ctx->commands->try_recv()) {
    if (cmd->reply) cmd->reply->close();
  }
  ctx->init_tx->close();
  ctx->finished.set_value();
}

}  // namespace

struct AudioRecorder::WorkerHandle {
  std::thread thread;
  std::future<void> finished;
};

AudioRecorder::AudioRecorder(std::shared_ptr<platform::AudioHost> host, RecorderTimeouts timeouts)
    : host_(std::move(host)), timeouts_(timeouts) {}

AudioRecorder::~AudioRecorder() { close(); }

AudioRecorder& AudioRecorder::with_vad(std::unique_ptr<VoiceActivityDetector> vad) {
  vad_ = std::make_shared<SharedDetector>();
  vad_->detector = std::move(vad);
  return *this;
}

AudioRecorder& AudioRecorder::with_level_callback(LevelCallback callback) {
  level_cb_ = std::make_shared<LevelCallback>(std::move(callback));
  return *this;
}

namespace {

// Joins a worker that has finished within `bound`; gives up on one that has
// not (its context keeps everything it touches alive).
bool join_within(std::thread& thread, std::future<void>& finished, std::chrono::milliseconds bound) {
  if (!thread.joinable()) return true;
  if (finished.wait_for(bound) == std::future_status::ready) {
    thread.join();
    return true;
  }
  thread.detach();
  return false;
}

}  // namespace

util::Status AudioRecorder::open(std::optional<platform::DeviceRef> device) {
  if (worker_handle_) return util::ok();  // already open; the given handle is released

  platform::DeviceRef chosen;
  if (device && *device) {
    chosen = std::move(*device);
  } else if (auto def = host_->default_input_device()) {
    chosen = std::move(*def);
  } else {
    return util::fail("No input device found");
  }

  auto ctx = std::make_shared<WorkerContext>();
  ctx->host = host_;
  ctx->audio = util::make_channel<AudioChunk>();
  ctx->init_tx = util::make_channel<util::Status>();
  ctx->commands = util::make_channel<RecorderCommand>();
  ctx->device = chosen;
  ctx->vad = vad_;
  ctx->level_cb = level_cb_;
  ctx->timeouts = timeouts_;
  auto handle = std::make_unique<WorkerHandle>();
  handle->finished = ctx->finished.get_future();
  auto init = ctx->init_tx;
  auto commands = ctx->commands;
  auto audio = ctx->audio;
  try {
    handle->thread = std::thread(recorder_worker_loop, std::move(ctx));
  } catch (const std::system_error& e) {
    return util::fail(std::string("Failed to initialize microphone worker: ") + e.what());
  }

  auto result = init->recv_for(timeouts_.worker_reply);
  if (result.status == util::RecvStatus::Value && result.value->ok()) {
    cmd_tx_ = std::move(commands);
    audio_tx_ = std::move(audio);
    worker_handle_ = std::move(handle);
    device_ = std::move(chosen);
    return util::ok();
  }
  if (result.status == util::RecvStatus::Timeout) {
    commands->send(RecorderCommand::Shutdown());
    handle->thread.detach();
    return util::fail("Failed to initialize microphone worker: timed out waiting for the input stream");
  }
  join_within(handle->thread, handle->finished, timeouts_.worker_reply);
  if (result.status == util::RecvStatus::Closed) {
    return util::fail("Failed to initialize microphone worker: receiving on a closed channel");
  }
  return util::fail(result.value->error());
}

bool AudioRecorder::send_command(RecorderCommand command) {
  if (!cmd_tx_->send(std::move(command))) return false;
  // The worker looks at its commands between audio messages: without this
  // it would wait for the device's next buffer.
  audio_tx_->send(AudioChunk::Wake());
  return true;
}

util::Status AudioRecorder::start() {
  if (!cmd_tx_) return util::ok();
  if (!send_command(RecorderCommand::Start())) return util::fail("sending on a closed channel");
  return util::ok();
}

util::Result<std::vector<float>> AudioRecorder::stop() {
  // Never opened, or closed: there is no recording to hand back.
  if (!cmd_tx_) return std::vector<float>{};
  auto reply = util::make_channel<std::vector<float>>();
  if (!send_command(RecorderCommand::Stop(reply))) return util::fail("sending on a closed channel");
  auto result = reply->recv_for(timeouts_.worker_reply);
  if (result.status == util::RecvStatus::Value) return std::move(*result.value);
  reply->close();
  if (result.status == util::RecvStatus::Closed) return util::fail("receiving on a closed channel");
  return util::fail("timed out waiting for the recorder's reply");
}

util::Status AudioRecorder::close() {
  if (cmd_tx_) {
    send_command(RecorderCommand::Shutdown());  // a worker that already ended has closed it
    cmd_tx_.reset();
    audio_tx_.reset();
  }
  if (worker_handle_) {
    if (!join_within(worker_handle_->thread, worker_handle_->finished, timeouts_.worker_reply)) {
      log::warn(kRecorderLogTarget, "Recorder worker did not end in time; leaving it behind");
    }
    worker_handle_.reset();
  }
  device_.reset();
  return util::ok();
}

}  // namespace murmel::audio
