/*
 * Tests of Channel. In the first, a producer thread sends 0 to 999 and closes the channel while
 * the main thread receives until recv yields nothing. The second checks the Timeout, Value and
 * Closed results of recv_for.
 */
#include "util/channel.h"

#include <gtest/gtest.h>

#include <thread>

using murmel::util::Channel;
using murmel::util::RecvStatus;

TEST(Channel, DeliversInOrderAcrossThreadsAndDrainsAfterClose) {
  Channel<int> ch;
  std::jthread producer([&] {
    for (int i = 0; i < 1000; ++i) ch.send(i);
    ch.close();
  });
  int expected = 0;
  while (auto v = ch.recv()) EXPECT_EQ(*v, expected++);
  EXPECT_EQ(expected, 1000);
  // This holds even though the receiver has already drained every item.
  EXPECT_FALSE(ch.send(5)) << "a closed channel refuses new items";
}

TEST(Channel, ReceiveWithTimeoutReportsTimeoutValueAndClosed) {
  Channel<int> ch;
  EXPECT_EQ(ch.recv_for(std::chrono::milliseconds(5)).status, RecvStatus::Timeout);
  ch.send(7);
  auto got = ch.recv_for(std::chrono::milliseconds(5));
  ASSERT_EQ(got.status, RecvStatus::Value);
  EXPECT_EQ(*got.value, 7);
  ch.close();
  EXPECT_EQ(ch.recv_for(std::chrono::seconds(5)).status, RecvStatus::Closed);
}
