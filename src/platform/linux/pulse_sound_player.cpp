/*
 * Plays a WAV file on a PulseAudio sink over a connection opened for that one sound. play()
 * decodes the file, opens a connection, picks the requested sink by index or falls back to the
 * server's default sink, converts the samples to the sink's rate and to at most two channels, and
 * extends the connection's deadline by the sound's length. It then hands off to play_samples,
 * which opens a stream, writes data as the server asks for it and waits for the drain. All waits
 * run the connection's main loop, so play() returns only once playback has ended or failed.
 */
#include "platform/linux/pulse_sound_player.h"

#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>
#include <memory>

#include "platform/linux/pulse_endpoints.h"
#include "platform/linux/sound_decoding.h"

namespace murmel::platform::linux_impl {
namespace {

// Releases a stream in steps: the state callback is cleared first, the stream is disconnected only
// while its state is still good (a failed or terminated stream has nothing to disconnect), and
// then the reference is dropped.
struct StreamRelease {
  void operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};
using PulseStreamPtr = std::unique_ptr<pa_stream, StreamRelease>;

// Room for the server to start the stream and drain its buffer after the
// sound's own length.
constexpr auto kPlaybackMargin = std::chrono::seconds(3);

// Returns a copy of the first sink whose index equals `index` when one is given; `name` is
// compared only when there is no index, so an index that matches nothing yields nullopt even if a
// name is also passed.
std::optional<PulseEndpoint> find_sink(std::vector<PulseEndpoint>& sinks, std::optional<std::size_t> index,
                                       const std::optional<std::string>& name) {
  for (auto& sink : sinks) {
    if ((index && sink.index == *index) || (!index && name && sink.name == *name)) return sink;
  }
  return std::nullopt;
}

// Plays `samples` (interleaved float, the sink's rate and channels) on `sink`
// and waits until the server has played them.
util::Status play_samples(PulseConnection& conn, const PulseEndpoint& sink, const std::vector<float>& samples,
                          std::uint8_t channels) {
  pa_sample_spec sample_format{PA_SAMPLE_FLOAT32NE, sink.sample_format.rate, channels};
  pa_channel_map map;
  const pa_channel_map* channel_map = pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT);
  // Native-endian 32-bit float at the sink's own rate, which is what convert_for_output produced,
  // with libpulse's default channel map for 1 or 2 channels.
  PulseStreamPtr stream(pa_stream_new(conn.context(), "Murmel feedback sound", &sample_format, channel_map));
  if (!stream) return util::fail("Failed to open output stream: " + conn.last_error());
  if (pa_stream_connect_playback(stream.get(), sink.name.c_str(), nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
    return util::fail("Failed to open output stream: " + conn.last_error());
  }
  auto state = [&] { return pa_stream_get_state(stream.get()); };
  // If the wait ends on the connection's deadline with the stream still connecting, the state is
  // still good but not ready, and that is reported as a time-out rather than as a server error.
  conn.run_until([&] { return state() == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state()); });
  if (state() != PA_STREAM_READY) {
    return util::fail("Failed to open output stream: " +
                      (PA_STREAM_IS_GOOD(state()) ? std::string("timed out") : conn.last_error()));
  }

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
  const std::size_t total = samples.size() * sizeof(float);
  const std::size_t frame = sizeof(float) * channels;
  // Writes in pieces no larger than the server's writable size, trimmed to whole frames. Example:
  // stereo frames are 8 bytes; with 4100 bytes writable, n becomes 4096; with only 6 writable, n
  // trims to 0 and one frame is written anyway.
  for (std::size_t at = 0; at < total;) {
    conn.run_until([&] { return pa_stream_writable_size(stream.get()) > 0 || state() != PA_STREAM_READY; });
    if (state() != PA_STREAM_READY) return util::fail("Failed to play sound: " + conn.last_error());
    std::size_t room = pa_stream_writable_size(stream.get());
    // (size_t)-1 is libpulse's error return; 0 here means the wait ended without the server asking
    // for data.
    if (room == static_cast<std::size_t>(-1) || room == 0) return util::fail("Failed to play sound: timed out");
    std::size_t n = std::min(room, total - at);
    n -= n % frame;
    if (n == 0) n = std::min(frame, total - at);
    if (pa_stream_write(stream.get(), bytes + at, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      return util::fail("Failed to play sound: " + conn.last_error());
    }
    at += n;
  }
  bool drained = false;
  bool success = false;
  struct Reply {
    bool* done;
    bool* success;
  } reply{&drained, &success};
  // Capture-less, so it converts to the C callback pointer; the flags it sets live on this frame,
  // which outlives the wait below.
  auto on_drained = [](pa_stream*, int ok, void* data) {
    auto* r = static_cast<Reply*>(data);
    *r->success = ok != 0;
    *r->done = true;
  };
  // The drain completes once the server has played everything written, so this wait is what makes
  // play() take the sound's length; a drain that reports failure becomes an error after the wait.
  if (auto status = conn.wait(pa_stream_drain(stream.get(), on_drained, &reply), drained, "finish playing sound");
      !status) {
    return status;
  }
  if (!success) return util::fail("Failed to finish playing sound: " + conn.last_error());
  return {};
}

}  // namespace

PulseSoundPlayer::PulseSoundPlayer(std::optional<std::string> server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

bool PulseSoundPlayer::available() const { return PulseConnection::open(server_, timeout_).ok(); }

util::Result<std::vector<OutputDevice>> PulseSoundPlayer::output_devices() {
  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return util::fail("Failed to list output devices: " + conn.error());
  auto sinks = list_sinks(**conn);
  if (!sinks) return util::fail("Failed to list output devices: " + sinks.error());
  std::vector<OutputDevice> devices;
  for (const auto& sink : *sinks) {
    devices.push_back(OutputDevice{sink.index, util::Result<std::string>(sink.display_name())});
  }
  return devices;
}

util::Status PulseSoundPlayer::play(const std::filesystem::path& file, std::optional<std::size_t> device,
                                    float volume) {
  auto sound = decode_wav(file);
  if (!sound) return util::fail(sound.error());

  auto conn = PulseConnection::open(server_, timeout_);
  if (!conn) return util::fail(conn.error());
  auto sinks = list_sinks(**conn);
  if (!sinks) return util::fail("Failed to list output devices: " + sinks.error());
  std::optional<PulseEndpoint> sink;
  if (device) sink = find_sink(*sinks, device, std::nullopt);
  if (!sink) {
    // None chosen, or the chosen one is gone since it was listed.
    auto defaults = server_defaults(**conn);
    if (!defaults) return util::fail(defaults.error());
    if (!defaults->sink) return util::fail("No default output device available");
    sink = find_sink(*sinks, std::nullopt, defaults->sink);
    if (!sink) return util::fail("No default output device available");
  }
  // A rate or channel count of 0 would make the conversion fail and the length below divide by
  // zero, so such a sink is refused.
  if (sink->sample_format.rate == 0 || sink->sample_format.channels == 0) return util::fail("The output device is not available");

  // Stereo at most: what a feedback sound needs, and every sink takes it.
  const auto channels = static_cast<std::uint8_t>(std::min<int>(sink->sample_format.channels, 2));
  auto samples = convert_for_output(*sound, sink->sample_format.rate, channels, volume);
  if (!samples) return util::fail(samples.error());
  // Length in seconds from the converted samples: 96000 stereo samples at 48000 Hz give 1 s, so
  // the deadline becomes now + timeout + 3 s margin + 1000 ms, enough for the drain wait to
  // outlast playback.
  const auto length = std::chrono::duration<double>(static_cast<double>(samples->size()) / channels /
                                                    static_cast<double>(sink->sample_format.rate));
  (*conn)->extend_deadline(PulseConnection::Clock::now() + timeout_ + kPlaybackMargin +
                           std::chrono::duration_cast<std::chrono::milliseconds>(length));
  return play_samples(**conn, *sink, *samples, channels);
}

}  // namespace murmel::platform::linux_impl
