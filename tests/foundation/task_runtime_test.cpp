#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "platform/thread_pool_runtime.h"

using murmel::platform::ThreadPoolRuntime;

TEST(ThreadPoolRuntime, GrowsSoThatBlockingTasksDoNotStarveEachOther) {
  ThreadPoolRuntime pool(1);
  // Four tasks that each wait for all four to be running at once: this only
  // finishes if the pool grows past its single starting thread.
  std::latch all_running(4);
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i)
    pool.spawn([&] {
      all_running.arrive_and_wait();
      ++done;
    });
  pool.wait_idle();
  EXPECT_EQ(done, 4);
}

TEST(ThreadPoolRuntime, AThrowingTaskDoesNotTakeTheWorkerDown) {
  ThreadPoolRuntime pool(1);
  std::atomic<int> done{0};
  pool.spawn([] { throw std::runtime_error("boom"); });
  pool.spawn([&] { ++done; });
  pool.wait_idle();
  EXPECT_EQ(done, 1);
}
