// handle_shortcut_event on a real settings file with the real coordinator
// and a real recording manager: which action a press or release reaches,
// read from the settings at every event.
#include <gtest/gtest.h>

#include "shortcut_app.h"
#include "shortcuts/shortcut_handler.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

class ShortcutRoutingTest : public ::testing::Test {
 protected:
  testing::ShortcutApp shell_;
};

// Two events under push-to-talk, then two more after the setting is switched off between events,
// so the handler must read the settings at each press and release rather than once.
TEST_F(ShortcutRoutingTest, PushToTalkIsReadAtEveryEvent) {
  // The coordinator is started here; without it a transcribe press only logs a warning (see the
  // last test).
  shell_.start_coordinator();
  // Push-to-talk: the press starts, the release stops.
  handle_shortcut_event(shell_.app, "transcribe", "ctrl+space", true);
  handle_shortcut_event(shell_.app, "transcribe", "ctrl+space", false);
  // Push-to-talk turns the press into a start and the release into a stop, in that order.
  EXPECT_EQ(shell_.transcribe_->wait_for(2),
            (std::vector<std::string>{"start transcribe ctrl+space", "stop transcribe ctrl+space"}));
  // A stop moves the coordinator to processing; finishing it by hand returns it to idle, so the
  // next press can begin a new recording.
  ASSERT_TRUE(eventually([&] { return shell_.coordinator_->stage().is_processing(); }));
  shell_.coordinator_->notify_processing_finished();
  ASSERT_TRUE(eventually([&] { return shell_.coordinator_->stage().is_idle(); }));

  // Toggle, written between two events: the release no longer stops.
  shell_.set([](settings::AppSettings& s) { s.push_to_talk = false; });
  std::this_thread::sleep_for(40ms);  // past the coordinator's press filter
  handle_shortcut_event(shell_.app, "transcribe", "ctrl+space", true);
  handle_shortcut_event(shell_.app, "transcribe", "ctrl+space", false);
  // The third call is the start. In toggle mode the release adds no stop, so this wait ends after
  // three calls and the last one is a start.
  EXPECT_EQ(shell_.transcribe_->wait_for(3).back(), "start transcribe ctrl+space");
  ASSERT_TRUE(eventually([&] { return shell_.coordinator_->stage().is_recording(); }));
  // Leaves room for a late stop from the release to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shell_.transcribe_->calls().size(), 3u);
  // Toggle mode leaves the recording running for the id that started it.
  EXPECT_TRUE(shell_.coordinator_->stage().is_recording_for("transcribe"));
}

// Cancel reaches its action only when a press arrives while a recording runs. Releases never reach
// it, and each press acts again.
TEST_F(ShortcutRoutingTest, CancelActsOncePerPressWhileRecordingAndNeverOnRelease) {
  log::Capture log;
  // While idle, cancel neither calls the action nor writes a log record.
  handle_shortcut_event(shell_.app, "cancel", "escape", true);  // idle: nothing, silently
  handle_shortcut_event(shell_.app, "cancel", "escape", false);
  EXPECT_TRUE(shell_.cancel_->calls().empty());
  EXPECT_TRUE(log.records().empty());

  // The recording is started straight on the recorder, with no coordinator, so only the cancel
  // routing is under test.
  ASSERT_TRUE(shell_.recorder_->try_start_recording("transcribe").ok());
  handle_shortcut_event(shell_.app, "cancel", "escape", true);
  handle_shortcut_event(shell_.app, "cancel", "escape", false);
  handle_shortcut_event(shell_.app, "cancel", "escape", true);
  // Two presses and one release give exactly two start calls.
  EXPECT_EQ(shell_.cancel_->calls(), (std::vector<std::string>{"start cancel escape", "start cancel escape"}));
  // Ends the recording this test started.
  shell_.recorder_->cancel_recording();
}

TEST_F(ShortcutRoutingTest, OtherIdsCallStartAndStopOrWarn) {
  log::Capture log;
  // An id with no special handling maps the press to start and the release to stop.
  handle_shortcut_event(shell_.app, "test", "F5", true);
  handle_shortcut_event(shell_.app, "test", "F5", false);
  EXPECT_EQ(shell_.test_->calls(), (std::vector<std::string>{"start test F5", "stop test F5"}));

  // Ids are matched case-sensitively: "Transcribe" has no entry, so the handler logs one warning
  // and calls no action.
  handle_shortcut_event(shell_.app, "Transcribe", "ctrl+space", true);
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "murmel_lib::shortcut::handler");
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  EXPECT_EQ(records[0].message,
            "No action defined in ACTION_MAP for shortcut ID 'Transcribe'. Shortcut: 'ctrl+space', Pressed: true");
  EXPECT_TRUE(shell_.transcribe_->calls().empty());
}

// No start_coordinator here, so the transcribe press stops at the missing coordinator.
TEST_F(ShortcutRoutingTest, TranscribeWithoutCoordinatorWarns) {
  log::Capture log;
  handle_shortcut_event(shell_.app, "transcribe", "ctrl+space", true);
  EXPECT_TRUE(log.contains(spdlog::level::warn, "TranscriptionCoordinator is not initialized"));
  EXPECT_TRUE(shell_.transcribe_->calls().empty());
}

}  // namespace
}  // namespace murmel::shortcuts
