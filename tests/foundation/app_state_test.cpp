/*
 * Tests AppState as a registry keyed by type. manage stores a shared_ptr only for the first
 * registration of a type and reports whether it did. try_get returns null when nothing is stored.
 * require throws StateNotManaged naming the type, while require_or_abort ends the process with the
 * same text. Eight threads registering at once must leave exactly one winner.
 */
#include "platform/app_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace murmel::platform {
namespace {

struct Recorder {
  int id = 0;
};

TEST(AppStateTest, FirstRegistrationWinsAndLookUpsShareIt) {
  AppState state;
  EXPECT_EQ(state.try_get<Recorder>(), nullptr);
  EXPECT_TRUE(state.manage(std::make_shared<Recorder>(Recorder{1})));
  EXPECT_FALSE(state.manage(std::make_shared<Recorder>(Recorder{2})));
  EXPECT_EQ(state.require<Recorder>()->id, 1);
  EXPECT_EQ(state.try_get<Recorder>().get(), state.require<Recorder>().get());
}

TEST(AppStateTest, RequireNamesTheMissingType) {
  AppState state;
  try {
    state.require<Recorder>();
    FAIL() << "expected StateNotManaged";
  } catch (const StateNotManaged& error) {
    EXPECT_STREQ(error.what(), "state not managed for field `murmel::platform::(anonymous namespace)::Recorder`");
  }
}

TEST(AppStateDeathTest, RequireOrAbortEndsTheProcessWithTheText) {
  AppState state;
  EXPECT_DEATH(require_or_abort<Recorder>(state), "state not managed for field `.*Recorder`");
}

TEST(AppStateTest, ConcurrentRegistrationsKeepExactlyOne) {
  AppState state;
  std::vector<std::jthread> threads;
  std::atomic<int> won{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (state.manage(std::make_shared<Recorder>(Recorder{i}))) won.fetch_add(1);
    });
  }
  // Clearing the vector joins every jthread, so all registrations have finished before the counts
  // are checked.
  threads.clear();
  EXPECT_EQ(won.load(), 1);
  EXPECT_NE(state.try_get<Recorder>(), nullptr);
}

}  // namespace
}  // namespace murmel::platform
