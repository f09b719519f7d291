/*
 * Tests of the two main loops. GlibMainLoop runs jobs posted from other threads in order on the
 * thread that calls run, returns the code passed to exit, and refuses posts once it has ended.
 * ManualMainLoop keeps jobs queued until run_pending, so the test decides when they run and can
 * make posts fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fake/manual_main_loop.h"
#include "platform/linux/glib_main_loop.h"

namespace murmel::platform {
namespace {

TEST(GlibMainLoopTest, PostedJobsRunInOrderOnTheLoopThread) {
  GlibMainLoop loop;
  std::vector<int> order;
  std::thread::id ran_on;
  std::jthread poster([&] {
    // All 101 jobs are queued before run starts; the last one checks which thread runs it and ends
    // the loop with code 7.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(loop.post([&, i] { order.push_back(i); }).ok());
    ASSERT_TRUE(loop.post([&] {
      ran_on = std::this_thread::get_id();
      EXPECT_TRUE(loop.is_main());
      loop.exit(7);
    }).ok());
  });
  poster.join();
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  // Once run has returned, no thread counts as the main thread.
  EXPECT_FALSE(loop.is_main());
  EXPECT_FALSE(loop.post([] {}).ok()) << "a loop that ended takes no more jobs";
}

TEST(GlibMainLoopTest, InvokeSyncWaitsFromOtherThreadsAndRunsInlineOnTheMainThread) {
  GlibMainLoop loop;
  std::atomic<int> value{0};
  std::jthread worker([&] {
    ASSERT_TRUE(loop.invoke_sync([&] {
      // Inline on the main thread: a nested invoke_sync must not deadlock.
      ASSERT_TRUE(loop.invoke_sync([&] { value = 1; }).ok());
    }).ok());
    EXPECT_EQ(value.load(), 1) << "invoke_sync returned before its job ran";
    loop.exit(0);
  });
  EXPECT_EQ(loop.run(), 0);
}

TEST(GlibMainLoopTest, InvokeSyncGivesUpWhenTheLoopEndsWithTheJobQueued) {
  auto loop = std::make_unique<GlibMainLoop>();
  std::atomic<bool> returned{false};
  util::Status status;
  std::jthread worker([&] {
    status = loop->invoke_sync([] {});
    returned = true;
  });
  // The loop never runs: ending it must release the waiting thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  loop->exit(0);
  worker.join();
  EXPECT_TRUE(returned.load());
  // The job never ran, so invoke_sync reports failure instead of success.
  EXPECT_FALSE(status.ok());
}

TEST(ManualMainLoopTest, QueuesUntilRunPendingAndFailsPostsOnRequest) {
  ManualMainLoop loop;
  int ran = 0;
  ASSERT_TRUE(loop.post([&] {
    ++ran;
    ASSERT_TRUE(loop.post([&] { ++ran; }).ok());
  }).ok());
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(loop.pending(), 1u);
  // run_pending also runs the job posted while it was running, so it counts 2 jobs, not 1.
  EXPECT_EQ(loop.run_pending(), 2u);
  EXPECT_EQ(ran, 2);
  loop.fail_posts(true);
  EXPECT_FALSE(loop.post([] {}).ok());
}

TEST(ManualMainLoopTest, InvokeSyncFromAnotherThreadWaitsForRunPending) {
  ManualMainLoop loop;
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    ASSERT_TRUE(loop.invoke_sync([] {}).ok());
    done = true;
  });
  while (loop.pending() == 0) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  loop.run_pending();
  worker.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace murmel::platform
