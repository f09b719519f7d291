/*
 * Tests of ManualClock: a sleep ends only when the test advances time past its deadline or a stop
 * is requested, and unix_seconds moves by each advance.
 */
#include "util/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using murmel::util::ManualClock;

TEST(ManualClock, SleeperWakesOnlyWhenTimeIsAdvancedPastItsDeadline) {
  ManualClock clock;
  std::atomic<bool> woke{false};
  std::jthread sleeper([&] {
    clock.sleep_for(10s);
    woke = true;
  });
  // Waiting until one sleeper is registered makes sure the advances below happen after the sleep
  // began.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  clock.advance(9s);
  // The real pause gives the sleeper a chance to wake wrongly, since 9s of a 10s sleep must not
  // end it.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(woke);
  clock.advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(ManualClock, StopRequestEndsASleepAtOnce) {
  ManualClock clock;
  std::atomic<bool> reached{true};
  std::jthread sleeper([&](std::stop_token st) { reached = clock.sleep_for(1h, st); });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  sleeper.request_stop();
  sleeper.join();
  EXPECT_FALSE(reached);
}

TEST(ManualClock, WallClockMovesWithAdvance) {
  ManualClock clock;
  auto before = clock.unix_seconds();
  clock.advance(90s);
  EXPECT_EQ(clock.unix_seconds(), before + 90);
}
