// Device listing, the choice of stream configuration, the opening errors and
// the access-denied test, against the scripted audio host.
#include "audio/input_stream.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_audio_host.h"
#include "util/log.h"

namespace murmel::audio {
namespace {

using platform::InputConfigRange;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::fake::FakeAudioHost;
using platform::fake::FakeDeviceSpec;

// Makes a config range with the given channel count, the given minimum and maximum rate, and the
// given sample format. The other two fields are fixed at 64 and 4096.
InputConfigRange range(SampleFormat f, std::uint32_t lo, std::uint32_t hi, std::uint16_t channels = 1) {
  return InputConfigRange{channels, lo, hi, 64, 4096, f};
}

// Among ranges whose rate span covers 16 kHz, the best-ranked capturable format wins, with its own
// channel count. F32 ranks above I16 and I32 ranks above U8; I8 and U8 tie, and the earlier range
// wins. If no range covers 16 kHz, a capturable default is used as it is. An uncapturable default
// gives way to a capturable range, preferring one at the default's rate and otherwise taking
// another rate. With nothing capturable, the default comes back unchanged.
TEST(ChooseStreamConfig, RanksCapturableFormatsAt16kHzElseUsesTheDefault) {
  struct Row {
    const char* what;
    std::vector<InputConfigRange> ranges;
    StreamConfig default_config;
    StreamConfig expected;
  };
  const StreamConfig def48{2, 48000, SampleFormat::F32};
  const Row rows[] = {
      {"F32 beats I16", {range(SampleFormat::I16, 8000, 48000), range(SampleFormat::F32, 8000, 48000, 2)}, def48,
       {2, 16000, SampleFormat::F32}},
      {"I32 beats U8", {range(SampleFormat::U8, 16000, 16000), range(SampleFormat::I32, 16000, 16000)}, def48,
       {1, 16000, SampleFormat::I32}},
      {"first of equal rank wins", {range(SampleFormat::I8, 16000, 16000, 2), range(SampleFormat::U8, 16000, 16000)},
       def48, {2, 16000, SampleFormat::I8}},
      {"ranges without 16 kHz are ignored", {range(SampleFormat::F32, 44100, 48000), range(SampleFormat::I16, 8000, 16000)},
       def48, {1, 16000, SampleFormat::I16}},
      {"no range covers 16 kHz: the default as it is", {range(SampleFormat::F32, 44100, 48000)}, def48, def48},
      // A format that cannot be captured never wins over one that can.
      {"I64 listed first, U8 still chosen", {range(SampleFormat::I64, 16000, 16000), range(SampleFormat::U8, 16000, 16000)},
       def48, {1, 16000, SampleFormat::U8}},
      {"only I24 at 16 kHz: the default", {range(SampleFormat::I24, 8000, 96000), range(SampleFormat::F32, 48000, 48000)},
       def48, def48},
      {"uncapturable default gives way to a capturable range at its rate",
       {range(SampleFormat::I24, 48000, 48000, 2), range(SampleFormat::I16, 48000, 48000, 2)},
       {2, 48000, SampleFormat::I24}, {2, 48000, SampleFormat::I16}},
      {"uncapturable default, capturable range at another rate",
       {range(SampleFormat::F64, 48000, 48000), range(SampleFormat::I32, 44100, 44100)},
       {1, 48000, SampleFormat::F64}, {1, 44100, SampleFormat::I32}},
      {"nothing capturable: the default, for the opening to refuse", {range(SampleFormat::I24, 48000, 48000)},
       {1, 48000, SampleFormat::I24}, {1, 48000, SampleFormat::I24}},
  };
  // Each row gets a fresh host holding a single device, so device 0 is that row's device.
  for (const auto& row : rows) {
    FakeAudioHost host;
    FakeDeviceSpec device_spec;
    device_spec.ranges = row.ranges;
    device_spec.default_config = row.default_config;
    host.add_device(device_spec);
    auto config = choose_stream_config(*host.device(0));
    ASSERT_TRUE(config.ok()) << row.what << ": " << config.error();
    EXPECT_EQ(config.value(), row.expected) << row.what;
  }
}

// Each stage of opening has its own error prefix followed by the underlying message. The stages
// are fetching the config, checking the format, building the stream and starting it.
TEST(OpenInputStream, ReportsEachFailureWithItsPrefix) {
  struct Row {
    const char* what;
    FakeDeviceSpec device_spec;
    std::string expected;
  };
  auto device_spec = [](auto change) {
    FakeDeviceSpec s;
    s.ranges = platform::fake::ranges_at(16000, 1);
    change(s);
    return s;
  };
  const Row rows[] = {
      {"ranges unreadable", device_spec([](auto& s) { s.ranges_error = "device gone"; }),
       "Failed to fetch preferred config: device gone"},
      {"default unreadable", device_spec([](auto& s) {
         // Emptying the ranges forces the choice back onto the default config, so that the
         // default's read error is the one reported.
         s.ranges = {};
         s.default_config_error = "no default";
       }),
       "Failed to fetch preferred config: no default"},
      {"uncapturable default", device_spec([](auto& s) {
         // With no ranges and an I24 default, the chosen config is uncapturable, and opening
         // refuses it by name.
         s.ranges = {};
         s.default_config = {1, 48000, SampleFormat::I24};
       }),
       "Unsupported sample format: I24"},
      {"build fails", device_spec([](auto& s) { s.build_error = "Device unavailable"; }),
       "Failed to build input stream: Device unavailable"},
      {"start fails", device_spec([](auto& s) { s.start_error = "busy"; }), "Failed to start microphone stream: busy"},
  };
  for (const auto& row : rows) {
    FakeAudioHost host;
    auto mic = host.add_device(row.device_spec);
    auto tx = util::make_channel<AudioChunk>();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto opened = open_input_stream(host, host.device(0), tx, flag);
    ASSERT_FALSE(opened.ok()) << row.what;
    EXPECT_EQ(opened.error(), row.expected) << row.what;
    // Nothing of the stream is left behind: the callback state let go of both.
    EXPECT_EQ(mic->open_streams(), 0) << row.what;
    // A use count of 1 means only this test still holds the channel; a callback left behind would
    // hold a second reference.
    EXPECT_EQ(tx.use_count(), 1) << row.what;
    EXPECT_EQ(flag.use_count(), 1) << row.what;
  }
}

// The device offers only stereo I16 at 16 kHz and plays 1600 interleaved values of 0.25 in buffers
// of 160 frames. The log must name the device, rate, channel count and format on separate lines.
TEST(OpenInputStream, LogsTheChosenConfigurationAndDeliversMonoChunks) {
  log::Capture capture;
  FakeAudioHost host;
  FakeDeviceSpec device_spec;
  device_spec.name = "USB Mic";
  device_spec.ranges = platform::fake::ranges_at(16000, 2, {SampleFormat::I16});
  device_spec.signal.interleaved = std::vector<float>(1600, 0.25f);
  device_spec.frames_per_buffer = 160;
  device_spec.speed = 10;
  auto mic = host.add_device(device_spec);
  auto tx = util::make_channel<AudioChunk>();
  auto opened = open_input_stream(host, host.device(0), tx, std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->sample_rate, 16000u);
  EXPECT_TRUE(capture.contains(spdlog::level::info,
                               "Using device: Ok(\"USB Mic\")\nSample rate: 16000\nChannels: 2\nFormat: I16"));
  auto chunk = tx->recv_for(std::chrono::seconds(5));
  ASSERT_EQ(chunk.status, util::RecvStatus::Value);
  const auto& samples = chunk.value->samples;
  // 0.25 in I16 converts and averages back to 0.25, within float tolerance.
  ASSERT_EQ(samples.size(), 160u);  // 160 stereo frames mixed to 160 mono samples
  EXPECT_FLOAT_EQ(samples[0], 0.25f);
  // Dropping the stream handle closes it on the device.
  opened->stream.reset();
  EXPECT_EQ(mic->open_streams(), 0);
}

// The device is logged in its debug form: quoted, with quotes, backslashes
// and control characters escaped, so the line shows where the name ends.
TEST(OpenInputStream, LogsTheDeviceNameInItsDebugForm) {
  struct Row {
    std::optional<std::string> name;
    const char* expected;
  };
  const Row rows[] = {
      {"Microfone (Realtek® Audio)", "Using device: Ok(\"Microfone (Realtek® Audio)\")\n"},
      {"Mic \"2\" C:\\dev", "Using device: Ok(\"Mic \\\"2\\\" C:\\\\dev\")\n"},
      {"Line\tIn\n", "Using device: Ok(\"Line\\tIn\\n\")\n"},
      {std::string("Esc\x1b" "x\x7f", 6), "Using device: Ok(\"Esc\\u{1b}x\\u{7f}\")\n"},
      {std::nullopt, "Using device: Err(\"the device name cannot be read\")\n"},
  };
  for (const auto& row : rows) {
    log::Capture capture;
    FakeAudioHost host;
    FakeDeviceSpec device_spec;
    device_spec.name = row.name;
    device_spec.ranges = platform::fake::ranges_at(16000, 1);
    host.add_device(device_spec);
    auto opened = open_input_stream(host, host.device(0), util::make_channel<AudioChunk>(),
                                    std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(capture.contains(spdlog::level::info, row.expected)) << row.expected;
  }
}

// The host holds four devices. Only the three capture devices are listed, indexed "0" to "2" in
// host order, and the speakers are skipped. The nameless one is listed as "Unknown". The default
// is host device 1, "Headset", and it is matched by name, so both devices called "Headset" are
// marked.
TEST(ListInputDevices, IndexesCaptureDevicesAndMarksDefaultsByName) {
  FakeAudioHost host;
  auto named = [](std::optional<std::string> name, bool captures) {
    FakeDeviceSpec s;
    s.name = std::move(name);
    s.captures = captures;
    s.plays = !captures;
    return s;
  };
  host.add_device(named("Speakers", false));
  host.add_device(named("Headset", true));
  host.add_device(named(std::nullopt, true));
  host.add_device(named("Headset", true));
  host.set_default_input(1);

  auto list = list_input_devices(host);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  struct Expect {
    const char* index;
    const char* name;
    bool is_default;
  };
  const Expect expected[] = {{"0", "Headset", true}, {"1", "Unknown", false}, {"2", "Headset", true}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*list)[i].index, expected[i].index);
    EXPECT_EQ((*list)[i].name, expected[i].name);
    EXPECT_EQ((*list)[i].is_default, expected[i].is_default) << i;
    EXPECT_TRUE((*list)[i].device);
  }

  // A default whose name cannot be read marks nothing.
  host.set_default_input(2);
  auto relisted = list_input_devices(host);
  ASSERT_TRUE(relisted.ok());
  for (const auto& d : relisted.value()) EXPECT_FALSE(d.is_default) << d.name;

  // The enumeration error is passed through without a prefix.
  host.fail_enumeration("enumeration failed");
  auto failed = list_input_devices(host);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "enumeration failed");
}

// The match ignores case and looks for "access is denied", "permission denied" or the code
// 0x80070005 anywhere in the text. "denied" alone does not count, and an empty text is not a
// denial.
TEST(MicrophoneAccessDenied, RecognisesTheDenialTextsInAnyCase) {
  struct Row {
    const char* text;
    bool denied;
  };
  const Row rows[] = {
      {"Failed to build input stream: Access Is Denied.", true},
      {"ACCESS IS DENIED", true},
      {"open: permission denied", true},
      {"Failed to start microphone stream: 0X80070005", true},
      {"error 0x80070005", true},
      {"request denied", false},
      {"Device unavailable", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_microphone_access_denied(row.text), row.denied) << row.text;
}

}  // namespace
}  // namespace murmel::audio
