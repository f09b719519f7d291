// AacEncoder on libavcodec's native "aac" encoder. It takes planar floats, so
// each 16-bit frame is scaled by 1/32768 on the way in.
#include <cstdarg>
#include <memory>
#include <mutex>

#include "history/m4a/aac_encoder.h"
#include "util/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace murmel::history::m4a {
namespace {

constexpr const char* kEncoderLog = "murmel_lib::audio_toolkit::audio::m4a_convert";

// libav prints its own remarks on standard error ("Qavg: ...", the frames
// left at close, one set per dictation). They go into our log at debug
// instead: what fails comes back as an error code and is reported there.
void forward_av_log(void* object, int level, const char* format, va_list args) {
  if (level > AV_LOG_VERBOSE || !log::enabled(kEncoderLog, spdlog::level::debug)) return;
  char line[1024];
  int print_prefix = 1;
  if (av_log_format_line2(object, level, format, args, line, sizeof(line), &print_prefix) < 0) return;
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.empty()) log::debug(kEncoderLog, "libavcodec: {}", text);
}

void route_av_log_once() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(forward_av_log); });
}

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, buf, sizeof(buf)) < 0) return "Unknown error";
  return buf;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

class FfmpegAacEncoder final : public AacEncoder {
 public:
  util::Status open(const AacEncoderParams& params) override {
    route_av_log_once();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return util::fail("Encoder not found");
    ctx_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!ctx_ || !frame_ || !packet_) return util::fail(av_error_text(AVERROR(ENOMEM)));

    ctx_->profile = FF_PROFILE_AAC_LOW;
    ctx_->bit_rate = params.bitrate;
    ctx_->sample_rate = static_cast<int>(params.sample_rate);
    ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx_->ch_layout, static_cast<int>(params.channels));
    // Raw access units; the AudioSpecificConfig goes into extradata.
    ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The encoder's own band for 64 kbit/s mono reaches about 17 kHz; it is
    // only ever narrowed to what the signal holds.
    if (params.signal_bandwidth_hz > 0) ctx_->cutoff = static_cast<int>(params.signal_bandwidth_hz);
    if (int rc = avcodec_open2(ctx_.get(), codec, nullptr); rc < 0) return util::fail(av_error_text(rc));

    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = ctx_->sample_rate;
    frame_->nb_samples = ctx_->frame_size;
    if (int rc = av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout); rc < 0)
      return util::fail(av_error_text(rc));
    if (int rc = av_frame_get_buffer(frame_.get(), 0); rc < 0) return util::fail(av_error_text(rc));
    return {};
  }

  util::Result<AacEncoderInfo> info() const override {
    if (!ctx_) return util::fail("Encoder not opened");
    AacEncoderInfo info;
    info.frame_length = static_cast<std::uint32_t>(ctx_->frame_size);
    // An AAC-LC access unit holds at most 6144 bits per channel.
    info.max_out_bytes = 768 * static_cast<std::size_t>(ctx_->ch_layout.nb_channels);
    if (ctx_->extradata && ctx_->extradata_size > 0 && ctx_->extradata_size <= 64)
      info.audio_specific_config.assign(ctx_->extradata, ctx_->extradata + ctx_->extradata_size);
    else
      return util::fail("Encoder returned no audio specific config");
    return info;
  }

  util::Result<std::vector<std::vector<std::uint8_t>>> encode(std::span<const std::int16_t> samples) override {
    if (!ctx_) return util::fail("Encoder not opened");
    if (samples.size() != static_cast<std::size_t>(ctx_->frame_size)) return util::fail(av_error_text(AVERROR(EINVAL)));
    if (int rc = av_frame_make_writable(frame_.get()); rc < 0) return util::fail(av_error_text(rc));
    auto* plane = reinterpret_cast<float*>(frame_->data[0]);
    for (std::size_t i = 0; i < samples.size(); ++i) plane[i] = static_cast<float>(samples[i]) / 32768.0f;
    frame_->pts = next_pts_;
    next_pts_ += ctx_->frame_size;
    if (int rc = avcodec_send_frame(ctx_.get(), frame_.get()); rc < 0) return util::fail(av_error_text(rc));

    // Collect what the encoder has ready; nothing is drained at the end, so
    // its look-ahead tail is never emitted.
    std::vector<std::vector<std::uint8_t>> out;
    while (true) {
      int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
      if (rc == AVERROR(EAGAIN)) return out;
      if (rc < 0) return util::fail(av_error_text(rc));
      out.emplace_back(packet_->data, packet_->data + packet_->size);
      av_packet_unref(packet_.get());
    }
  }

 private:
  std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  std::int64_t next_pts_ = 0;
};

}  // namespace

std::unique_ptr<AacEncoder> make_ffmpeg_aac_encoder() { return std::make_unique<FfmpegAacEncoder>(); }

}  // namespace murmel::history::m4a
