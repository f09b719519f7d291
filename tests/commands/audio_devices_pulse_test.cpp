// The device lists through invoke_handler over the real audio layers, against
// a private PulseAudio server: its microphones and sinks by description,
// and PortAudio's view of the same server through ALSA.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_fixture.h"
#include "platform/linux/portaudio_host.h"
#include "platform/linux/pulse_audio_host.h"
#include "platform/linux/pulse_sound_player.h"
#include "support/pulse_test_server.h"

namespace murmel::commands::test {
namespace {

// Checks the shape every device list shares and returns the names after the first entry. Entry 0
// must be the fixed "default" pseudo-device, and each later entry i must carry the string index
// i-1 and is_default false. For example, a three-entry list must give indexes "0" and "1" to
// entries 1 and 2. On a failed answer it returns an empty list after recording the failure, so the
// caller's checks then fail as well.
std::vector<std::string> names_after_default(const Answer& answer) {
  std::vector<std::string> names;
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  if (!answer.ok) return names;
  EXPECT_EQ(answer.value.at(0).dump(), R"({"index":"default","name":"Default","is_default":true})");
  for (std::size_t i = 1; i < answer.value.size(); ++i) {
    const auto& entry = answer.value[i];
    EXPECT_EQ(entry.at("index"), std::to_string(i - 1));
    EXPECT_EQ(entry.at("is_default"), false);
    names.push_back(entry.at("name").get<std::string>());
  }
  return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each test starts its own server. A second sink described as "Desk Speakers" is loaded so the
// output list has one known entry beyond the server's own. The ASSERTs in SetUp stop the test when
// either step fails.
class PulseDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::PulseTestServer::start();
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server.value());
    // The nested quoting keeps the space in the description inside a single property value.
    auto sink = server_->pactl({"load-module", "module-null-sink", "sink_name=desk",
                                "sink_properties=\"device.description='Desk Speakers'\""});
    ASSERT_TRUE(sink.ok()) << sink.error();
  }

  std::unique_ptr<test_support::PulseTestServer> server_;
};

TEST_F(PulseDevicesTest, ListsFollowTheServer) {
  CommandFixture f;
  f.state.manage<platform::AudioHost>(std::make_shared<platform::linux_impl::PulseAudioHost>());
  f.state.manage<platform::SoundPlayer>(std::make_shared<platform::linux_impl::PulseSoundPlayer>());

  auto microphones = names_after_default(f.call("get_available_microphones"));
  EXPECT_TRUE(has(microphones, test_support::PulseTestServer::kMicDescription)) << ::testing::PrintToString(microphones);
  EXPECT_FALSE(has(microphones, "Headset Microphone"));
  // The whole list is compared, so both the count and the order of sinks must match, not just
  // membership.
  EXPECT_EQ(names_after_default(f.call("get_available_output_devices")),
            (std::vector<std::string>{"Null Output", "Desk Speakers"}));

  // A headset plugged in shows at the next call.
  ASSERT_TRUE(server_->add_microphone("headset", "Headset Microphone").ok());
  // The same fixture and host are queried again without re-registering, so this passes only if the
  // list is read anew on each call.
  microphones = names_after_default(f.call("get_available_microphones"));
  EXPECT_TRUE(has(microphones, "Headset Microphone")) << ::testing::PrintToString(microphones);
}

// Only the audio host is registered here, and it is the PortAudio one, so the microphone list
// comes through PortAudio's device view.
TEST_F(PulseDevicesTest, PortAudioSeesTheServerThroughAlsa) {
  CommandFixture f;
  f.state.manage<platform::AudioHost>(std::make_shared<platform::linux_impl::PortAudioHost>());
  auto microphones = names_after_default(f.call("get_available_microphones"));
  EXPECT_TRUE(has(microphones, "pulse")) << ::testing::PrintToString(microphones);
}

}  // namespace
}  // namespace murmel::commands::test
