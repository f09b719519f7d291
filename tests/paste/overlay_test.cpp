// Overlay placement as a table, and the show and hide signals on fakes of
// the window, the events, the main loop and the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/overlay/overlay_placement.h"
#include "pipeline/overlay/overlay_signals.h"
#include "pipeline/paste/input_simulator_state.h"
#include "platform/fake/fake_input_simulator.h"
#include "platform/fake/fake_monitors.h"
#include "platform/fake/fake_overlay_window.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"

using murmel::platform::CursorPosition;
using murmel::platform::MonitorInfo;
using murmel::pipeline::overlay::monitor_for_cursor;
using murmel::pipeline::overlay::overlay_position_on;
using murmel::settings::OverlayPosition;
namespace fake = murmel::platform::fake;

namespace {

// A NaN used as a degenerate scale factor and as input to the truncation helpers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(OverlayPlacement, PositionOnTheChosenMonitor) {
  struct Case {
    MonitorInfo monitor;
    OverlayPosition position;
    double x, y;
  } cases[] = {
      {{0, 0, 1920, 1080, 1.0}, OverlayPosition::Bottom, 874, 1004},
      {{0, 0, 1920, 1080, 1.0}, OverlayPosition::Top, 874, 4},
      {{0, 0, 1920, 1080, 1.0}, OverlayPosition::None, 874, 1004},
      {{0, 0, 2560, 1440, 1.5}, OverlayPosition::Bottom, 2560 / 1.5 / 2 - 86, 884},
      {{1920, 0, 1280, 1024, 1.0}, OverlayPosition::Top, 2474, 4},
      {{-1280, -200, 1280, 1024, 2.0}, OverlayPosition::Bottom, -640 + 320 - 86, -100 + 512 - 76},
  };
  for (const auto& c : cases) {
    auto [x, y] = overlay_position_on(c.monitor, c.position);
    EXPECT_DOUBLE_EQ(x, c.x) << c.monitor.width << "x" << c.monitor.height;
    EXPECT_DOUBLE_EQ(y, c.y) << c.monitor.width << "x" << c.monitor.height;
  }
  // The 1.5 case is 853.33 - 86, a non-integer, so it is also checked against the rounded value.
  EXPECT_NEAR(overlay_position_on({0, 0, 2560, 1440, 1.5}, OverlayPosition::Bottom).first, 767.33, 0.01);
}

// Rectangles are compared after dividing by scale, with right and bottom edges exclusive:
// 1919,1079 is the first monitor and 1920,0 the second. A cursor on no monitor, or an unreadable
// cursor, falls back to primary index 0.
TEST(OverlayPlacement, MonitorUnderTheCursorElseThePrimary) {
  fake::FakeMonitors monitors;
  monitors.set({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1280, 1024, 1.0}, {3200, 0, 2560, 1440, 2.0}}, 0);
  struct Case {
    std::optional<CursorPosition> cursor;
    std::int32_t expected_x;
  } cases[] = {
      {CursorPosition{2000, 500}, 1920},
      {CursorPosition{1919, 1079}, 0},
      {CursorPosition{1920, 0}, 1920},
      // The third monitor's rectangle divided by its scale: x 1600..2880, so
      // the cursor's own coordinates at 3300 lie outside it.
      {CursorPosition{3300, 100}, 0},
      {CursorPosition{1700, 1100}, 0},  // below every monitor: primary
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto monitor = monitor_for_cursor(c.cursor, monitors);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->x, c.expected_x) << (c.cursor ? c.cursor->x : -1);
  }
  // With no primary and the cursor on no monitor, no monitor is returned.
  monitors.set({{0, 0, 1920, 1080, 1.0}}, std::nullopt);
  EXPECT_FALSE(monitor_for_cursor(CursorPosition{5000, 5000}, monitors));
}

// NaN becomes 0, out-of-range values saturate at the type's limits, and other values truncate
// toward zero, so -2.9 gives -2 and negatives give 0 for u32.
TEST(OverlayPlacement, DegenerateScaleFactorsClampInsteadOfWrapping) {
  using murmel::pipeline::overlay::truncate_to_i32;
  using murmel::pipeline::overlay::truncate_to_u32;
  EXPECT_EQ(truncate_to_i32(kNaN), 0);
  EXPECT_EQ(truncate_to_i32(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(truncate_to_i32(-1e300), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(truncate_to_i32(-2.9), -2);
  EXPECT_EQ(truncate_to_u32(kNaN), 0u);
  EXPECT_EQ(truncate_to_u32(-5), 0u);
  EXPECT_EQ(truncate_to_u32(1e300), std::numeric_limits<std::uint32_t>::max());

  fake::FakeMonitors monitors;
  // Scale 0: every edge becomes infinite or NaN; the huge monitor holds any
  // cursor with x >= 0 without its clamped edge and size wrapping around.
  monitors.set({{-100, -100, 10, 10, 0.0}, {5, 5, 10, 10, 1.0}}, 1);
  auto monitor = monitor_for_cursor(CursorPosition{2'000'000'000, 2'000'000'000}, monitors);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->x, -100);
  // A NaN scale makes every comparison false, so the first monitor holds nothing and 6,6 lands in
  // the second.
  monitors.set({{0, 0, 10, 10, kNaN}, {5, 5, 10, 10, 1.0}}, 1);
  EXPECT_EQ(monitor_for_cursor(CursorPosition{6, 6}, monitors)->x, 5) << "NaN size holds nothing";
}

// Every dependency of OverlaySignals is a fake, so tests drive the main loop and the 300 ms hide
// delay by hand.
class OverlaySignalsTest : public ::testing::Test {
 protected:
  OverlaySignalsTest()
      : store_(murmel::platform::JsonFileStore::open(paths_.root() / "settings_store.json")),
        window_(std::make_shared<fake::FakeOverlayWindow>()),
        monitors_(std::make_shared<fake::FakeMonitors>()),
        events_(std::make_shared<fake::RecordingEvents>()),
        loop_(std::make_shared<murmel::platform::ManualMainLoop>()),
        clock_(std::make_shared<murmel::util::ManualClock>()) {
    monitors_->set({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1280, 1024, 1.0}}, 0);
    make_signals(window_);
  }
  void make_signals(std::shared_ptr<murmel::platform::OverlayWindow> window) {
    // The old signals object is destroyed first, which joins its pending hide threads before a new
    // object shares the same window and clock.
    signals_.reset();
    signals_ = std::make_unique<murmel::pipeline::overlay::OverlaySignals>(murmel::pipeline::overlay::OverlaySignals::Deps{
        &state_, store_, std::make_shared<fake::FakeOverlayWindowLookup>("recording_overlay", window), monitors_,
        events_, loop_, clock_});
  }
  void position(OverlayPosition p) {
    murmel::settings::update_settings(*store_, [&](auto& s) { s.overlay_position = p; });
  }
  // Lets 300 ms pass for the hide threads waiting now.
  void let_hides_run(int waiting, std::size_t hides_expected) {
    // Waits until that many hide threads are blocked on the manual clock, advances 300 ms, then
    // waits for the expected hide calls when there are any.
    ASSERT_TRUE(clock_->wait_for_waiters(waiting));
    clock_->advance(std::chrono::milliseconds(300));
    if (hides_expected) {
      ASSERT_TRUE(window_->wait_for("hide", hides_expected));
    }
  }

  fake::TempPaths paths_;
  std::shared_ptr<murmel::platform::Store> store_;
  murmel::platform::AppState state_;
  std::shared_ptr<fake::FakeOverlayWindow> window_;
  std::shared_ptr<fake::FakeMonitors> monitors_;
  std::shared_ptr<fake::RecordingEvents> events_;
  std::shared_ptr<murmel::platform::ManualMainLoop> loop_;
  std::shared_ptr<murmel::util::ManualClock> clock_;
  std::unique_ptr<murmel::pipeline::overlay::OverlaySignals> signals_;
};

TEST_F(OverlaySignalsTest, ShowPlacesUnderTheCursorKeepsAboveAndEmitsTheState) {
  auto simulator = std::make_shared<fake::FakeInputSimulator>();
  simulator->set_cursor(CursorPosition{2000, 500});
  state_.manage(std::make_shared<murmel::pipeline::paste::InputSimulatorState>(simulator));
  position(OverlayPosition::Top);

  // Position and show happen at once on the calling thread, while keep_above waits in the main
  // loop until run_pending.
  signals_->show_recording_overlay("recording");
  // The cursor at 2000 is on the second monitor: 1920 + 640 - 86 = 2474, and Top gives 4.
  EXPECT_EQ(window_->position(), (std::pair<double, double>{2474, 4}));
  EXPECT_TRUE(window_->visible());
  EXPECT_EQ(window_->count("keep_above"), 0u) << "re-asserted on the main thread";
  loop_->run_pending();
  EXPECT_EQ(window_->operations(), (std::vector<std::string>{"position", "show", "keep_above"}));
  EXPECT_EQ(events_->payloads("show-overlay"), (std::vector<murmel::platform::EventPayload>{"recording"}));
  EXPECT_EQ(events_->emitted().back().window, "") << "to every window";

  simulator->set_cursor(std::nullopt);  // an unreadable cursor: the primary monitor
  signals_->show_recording_overlay("transcribing");
  // The primary is used: 1920/2 - 86 = 874.
  EXPECT_EQ(window_->position(), (std::pair<double, double>{874, 4}));
}

// The hide event is emitted at once with a null payload, while the window itself hides only after
// 300 ms on the clock.
TEST_F(OverlaySignalsTest, HideEmitsAtOnceAndHidesThreeHundredMillisecondsLater) {
  signals_->show_recording_overlay("recording");
  signals_->hide_recording_overlay();
  ASSERT_EQ(events_->names().back(), "hide-overlay");
  EXPECT_TRUE(events_->payloads("hide-overlay").front().is_null());
  ASSERT_TRUE(clock_->wait_for_waiters(1));
  // At 299 ms the window is still visible; the last millisecond triggers the hide.
  clock_->advance(std::chrono::milliseconds(299));
  EXPECT_TRUE(window_->visible());
  clock_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(window_->wait_for("hide", 1));
  EXPECT_FALSE(window_->visible());
}

TEST_F(OverlaySignalsTest, AHidePendingWhenTheOverlayIsShownAgainLeavesItShown) {
  signals_->show_recording_overlay("recording");
  signals_->hide_recording_overlay();
  signals_->show_recording_overlay("recording");
  // A show after the hide makes the pending hide do nothing when its 300 ms pass.
  let_hides_run(1, 0);
  signals_.reset();  // joins the hide thread: it has decided by now
  EXPECT_TRUE(window_->visible());
  EXPECT_EQ(window_->count("hide"), 0u);
}

// With position None, a show neither touches the window nor emits. update_overlay_position still
// places the window as for Bottom.
TEST_F(OverlaySignalsTest, PositionNoneShowsNothingButHidesStillHideEveryTime) {
  position(OverlayPosition::None);
  signals_->show_recording_overlay("recording");
  EXPECT_TRUE(window_->operations().empty());
  EXPECT_EQ(events_->count("show-overlay"), 0u);

  signals_->update_overlay_position();
  EXPECT_EQ(window_->position(), (std::pair<double, double>{874, 1004})) << "placed as for bottom";

  // A show with position none does not count as a show: the hides go ahead,
  // and two hides in a row hide twice.
  signals_->hide_recording_overlay();
  // This show does not cancel the hide before it, so both pending hides run.
  signals_->show_recording_overlay("recording");
  signals_->hide_recording_overlay();
  let_hides_run(2, 2);
  EXPECT_EQ(events_->count("hide-overlay"), 2u);
}

// Without a window every call is a no-op with no events or queued work. With a window whose calls
// fail and an events sink that fails, each call is still attempted once and nothing stops.
TEST_F(OverlaySignalsTest, WithoutTheWindowNothingHappensAndFailuresAreIgnored) {
  make_signals(nullptr);
  signals_->show_recording_overlay("recording");
  signals_->hide_recording_overlay();
  signals_->update_overlay_position();
  EXPECT_TRUE(events_->emitted().empty());
  EXPECT_EQ(loop_->pending(), 0u);

  make_signals(window_);
  window_->fail_all(true);
  events_->fail_with("no webview");
  signals_->show_recording_overlay("recording");
  signals_->hide_recording_overlay();
  EXPECT_EQ(events_->count("show-overlay"), 1u);
  EXPECT_EQ(events_->count("hide-overlay"), 1u);

  // With no monitors at all, update_overlay_position leaves the window where it is.
  monitors_->set({}, std::nullopt);
  window_->fail_all(false);
  signals_->update_overlay_position();
  EXPECT_FALSE(window_->position()) << "no monitor: the window keeps its place";
}

}  // namespace
