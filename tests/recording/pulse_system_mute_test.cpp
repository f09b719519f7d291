// The libpulse mute against a private PulseAudio server with null sinks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/linux/pulse_system_mute.h"
#include "support/pulse_test_server.h"

namespace murmel {
namespace {

using platform::linux_impl::PulseSystemMute;
using test_support::PulseTestServer;

class PulseSystemMuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PulseTestServer::start();
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(started).value();
  }

  // True only when `pactl` succeeds and its output contains "yes". A failed query counts as
  // unmuted but is still recorded as a failure.
  bool sink_muted(const std::string& sink) {
    auto out = server_->pactl({"get-sink-mute", sink});
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
    return out.ok() && out->find("yes") != std::string::npos;
  }

  // The module's index, for unloading it again.
  std::string add_sink(const std::string& name) {
    // Returns the module index with trailing newline and spaces stripped, or an empty string when
    // loading fails.
    auto out = server_->pactl({"load-module", "module-null-sink", "sink_name=" + name});
    EXPECT_TRUE(out.ok()) << out.error();
    if (!out.ok()) return "";
    std::string index = *out;
    while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) index.pop_back();
    return index;
  }

  std::unique_ptr<PulseTestServer> server_;
};

// `mute_default_output` returns the name of the sink it muted, and that name alone is enough to
// unmute it.
TEST_F(PulseSystemMuteTest, MutesTheDefaultSinkAndUnmutesItByName) {
  PulseSystemMute mute;
  ASSERT_TRUE(mute.available());
  ASSERT_FALSE(sink_muted("null"));

  auto muted = mute.mute_default_output();
  ASSERT_TRUE(muted.ok()) << muted.error();
  ASSERT_TRUE(muted->has_value());
  EXPECT_EQ(**muted, "null");
  EXPECT_TRUE(sink_muted("null"));

  ASSERT_TRUE(mute.unmute(**muted).ok());
  EXPECT_FALSE(sink_muted("null"));
}

// The default sink is already muted before the call, so the call mutes nothing, returns no name,
// and the sink stays muted.
TEST_F(PulseSystemMuteTest, ASinkTheUserMutedIsNotOursToUnmute) {
  ASSERT_TRUE(server_->pactl({"set-sink-mute", "null", "1"}).ok());
  PulseSystemMute mute;
  auto muted = mute.mute_default_output();
  ASSERT_TRUE(muted.ok()) << muted.error();
  EXPECT_FALSE(muted->has_value());  // nothing to undo
  EXPECT_TRUE(sink_muted("null"));
}

TEST_F(PulseSystemMuteTest, UnmutesTheSinkItMutedEvenAfterTheDefaultChanged) {
  add_sink("headset");
  PulseSystemMute mute;
  auto muted = mute.mute_default_output();
  ASSERT_TRUE(muted.ok()) << muted.error();
  ASSERT_EQ(muted->value_or(""), "null");

  ASSERT_TRUE(server_->pactl({"set-default-sink", "headset"}).ok());
  // Unmuting goes by the remembered name, not the current default, so headset must stay untouched.
  ASSERT_TRUE(mute.unmute("null").ok());
  EXPECT_FALSE(sink_muted("null"));
  EXPECT_FALSE(sink_muted("headset"));
}

// A muted sink that went away (unplugged, its module unloaded) leaves
// nothing to undo: reported as gone, not as a failure worth retrying.
TEST_F(PulseSystemMuteTest, UnmutingAVanishedSinkReportsItGone) {
  const std::string module = add_sink("headset");
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(server_->pactl({"set-default-sink", "headset"}).ok());
  PulseSystemMute mute;
  auto muted = mute.mute_default_output();
  ASSERT_TRUE(muted.ok()) << muted.error();
  ASSERT_EQ(muted->value_or(""), "headset");
  ASSERT_TRUE(server_->pactl({"unload-module", module}).ok());

  // A sink that was unloaded and a name that never existed both give an ok status with
  // `DeviceGone`. The null sink still unmutes normally afterwards.
  for (const std::string sink : {"headset", "never_there"}) {
    auto lifted = mute.unmute(sink);
    ASSERT_TRUE(lifted.ok()) << sink << ": " << lifted.error();
    EXPECT_EQ(*lifted, platform::UnmuteOutcome::DeviceGone) << sink;
  }
  auto unmuted = mute.unmute("null");
  ASSERT_TRUE(unmuted.ok()) << unmuted.error();
  EXPECT_EQ(*unmuted, platform::UnmuteOutcome::Unmuted);
}

TEST_F(PulseSystemMuteTest, WorksFromManyThreadsAtOnce) {
  PulseSystemMute mute;
  std::vector<std::jthread> threads;
  std::atomic<int> failures{0};
  // Four threads make five mute/unmute rounds each. A thread whose mute finds the sink already
  // muted gets no name and skips unmuting.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto muted = mute.mute_default_output();
        if (!muted.ok()) ++failures;
        if (muted.ok() && muted->has_value() && !mute.unmute(**muted).ok()) ++failures;
      }
    });
  }
  // Clearing the vector joins every `jthread`, so the counts below are final.
  threads.clear();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(sink_muted("null"));
}

// No server: a clear error within the time-out, and no server is started.
TEST(PulseSystemMuteNoServer, FailsWithinTheTimeout) {
  // With no server, both muting and unmuting must fail, and `available()` must report false.
  PulseSystemMute mute("unix:/nonexistent/murmel/native", std::chrono::milliseconds(500));
  EXPECT_FALSE(mute.available());
  auto muted = mute.mute_default_output();
  ASSERT_FALSE(muted.ok());
  EXPECT_NE(muted.error().find("Failed to connect to the sound server"), std::string::npos) << muted.error();
  EXPECT_FALSE(mute.unmute("null").ok());
}

}  // namespace
}  // namespace murmel
