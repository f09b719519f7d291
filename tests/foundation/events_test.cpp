/*
 * Tests of EventHub and its recording double. EventHub hands each emitted event both to native
 * listeners of that name and to the delivery callback, with an empty window name for broadcasts.
 * RecordingEvents lets a test block until an event arrives and make later emits fail.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/event_hub.h"
#include "platform/fake/recording_events.h"

using murmel::platform::EventHub;
using murmel::platform::EventPayload;
using murmel::platform::fake::RecordingEvents;

TEST(EventHub, NativeListenersAndFrontEndDeliveryBothReceiveTheEvent) {
  EventHub hub;
  std::vector<std::string> delivered;
  hub.set_delivery([&](std::string_view window, std::string_view event, const EventPayload& p) {
    delivered.push_back(std::string(window) + "|" + std::string(event) + "|" + p.dump());
    return murmel::util::Status{};
  });
  int heard = 0;
  // The listener adds the payload's n, so heard is 2 after one delivery and stays 2 once the
  // listener is removed.
  auto id = hub.listen("model-state-changed", [&](const EventPayload& p) { heard += p["n"].get<int>(); });
  EventPayload payload;
  payload["n"] = 2;
  ASSERT_TRUE(hub.emit("model-state-changed", payload).ok());
  ASSERT_TRUE(hub.emit("history-updated", nullptr).ok());
  hub.unlisten(id);
  ASSERT_TRUE(hub.emit("model-state-changed", payload).ok());
  ASSERT_TRUE(hub.emit_to("recording_overlay", "mic-level", EventPayload::array({0.5})).ok());
  EXPECT_EQ(heard, 2);
  // Delivery still sees all four events, including the one emitted after unlisten. Broadcasts
  // carry an empty window name, and a null payload dumps as null.
  EXPECT_EQ(delivered, (std::vector<std::string>{"|model-state-changed|{\"n\":2}", "|history-updated|null",
                                                 "|model-state-changed|{\"n\":2}",
                                                 "recording_overlay|mic-level|[0.5]"}));
}

TEST(RecordingEvents, WaitsForAnEventFromAnotherThreadAndCanFail) {
  RecordingEvents events;
  std::jthread emitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    events.emit("model-deleted", "small");
  });
  auto got = events.wait_for("model-deleted");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "small");
  // After fail_with, emit returns an error, yet names() still lists the name, as the expectation
  // below shows.
  events.fail_with("window gone");
  auto status = events.emit("x", nullptr);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(events.names(), (std::vector<std::string>{"model-deleted", "x"}));
}
