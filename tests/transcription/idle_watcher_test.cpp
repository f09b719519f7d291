// The idle watcher on a manual clock: its limits, activity, holds taken by a
// running dictation, and its end when the manager goes.
#include <gtest/gtest.h>

#include "manager_fixture.h"
#include "util/log.h"

namespace murmel::transcription::testing {
namespace {

using settings::AppSettings;
using settings::ModelUnloadTimeout;


class IdleWatcherTest : public ManagerTest {
 protected:
  std::shared_ptr<TranscriptionManager> loaded_manager(ModelUnloadTimeout timeout) {
    install_model();
    change_settings([&](AppSettings& s) { s.model_unload_timeout = timeout; });
    auto manager = make_manager();
    EXPECT_TRUE(manager->load_model("m1").ok());
    return manager;
  }

  // Cycles run until the engine is gone; none when it outlives `max_cycles`.
  std::optional<int> cycles_until_unloaded(TranscriptionManager& manager, int max_cycles) {
    for (int cycle = 1; cycle <= max_cycles; ++cycle) {
      run_idle_cycle(manager);
      if (!manager.is_loaded()) return cycle;
    }
    return std::nullopt;
  }
};

TEST_F(IdleWatcherTest, UnloadsAtTheFirstCycleBeyondTheLimit) {
  struct Row {
    ModelUnloadTimeout timeout;
    std::optional<int> cycle;  // none: never within the cycles run
  };
  // Cycles are 10 s apart; a load at 0 s. Idle time equal to the limit is
  // not enough: "min2" survives the check at exactly 120 s.
  for (const Row& r : {Row{ModelUnloadTimeout::Immediately, 1}, Row{ModelUnloadTimeout::Sec5, 1},
                       Row{ModelUnloadTimeout::Min2, 13}, Row{ModelUnloadTimeout::Never, std::nullopt}}) {
    auto manager = loaded_manager(r.timeout);
    EXPECT_EQ(cycles_until_unloaded(*manager, 40), r.cycle) << settings::stored_text(r.timeout);
  }
}

TEST_F(IdleWatcherTest, OneMillisecondBeyondTheLimitUnloads) {
  auto manager = loaded_manager(ModelUnloadTimeout::Min2);
  clock->advance(std::chrono::milliseconds(1));  // every check now sees 1 ms more
  EXPECT_EQ(cycles_until_unloaded(*manager, 40), 12);
}

TEST_F(IdleWatcherTest, NeverUnloadsInAnHour) {
  auto manager = loaded_manager(ModelUnloadTimeout::Never);
  EXPECT_EQ(cycles_until_unloaded(*manager, 360), std::nullopt);
}

TEST_F(IdleWatcherTest, UnloadIsAnnouncedAndLogged) {
  auto manager = loaded_manager(ModelUnloadTimeout::Sec5);
  events->clear();
  log::Capture logs;
  run_idle_cycle(*manager);
  EXPECT_FALSE(manager->is_loaded());
  EXPECT_EQ(state_events(), std::vector<std::string>{"unloaded"});
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Model idle for 10s (limit: 5s), unloading"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Model unloaded due to inactivity (took 0ms)"));
}

TEST_F(IdleWatcherTest, TranscriptionCountsAsActivity) {
  auto manager = loaded_manager(ModelUnloadTimeout::Min2);
  for (int i = 0; i < 10; ++i) run_idle_cycle(*manager);  // 100 s
  ASSERT_TRUE(manager->transcribe(kSpeech).ok());
  // Idle again from 100 s: 130 s later at the check of 230 s.
  EXPECT_EQ(cycles_until_unloaded(*manager, 40), 13);
}

TEST_F(IdleWatcherTest, LimitIsReadAnewEachCycle) {
  auto manager = loaded_manager(ModelUnloadTimeout::Hour1);
  EXPECT_EQ(cycles_until_unloaded(*manager, 3), std::nullopt);
  change_settings([](AppSettings& s) { s.model_unload_timeout = ModelUnloadTimeout::Sec5; });
  EXPECT_EQ(cycles_until_unloaded(*manager, 1), 1);
}

TEST_F(IdleWatcherTest, DictationLongerThanTheLimitKeepsItsModel) {
  for (ModelUnloadTimeout timeout : {ModelUnloadTimeout::Sec5, ModelUnloadTimeout::Immediately}) {
    auto manager = loaded_manager(timeout);
    events->clear();
    {
      ModelHold hold = manager->hold_model();  // the dictation starts
      EXPECT_EQ(cycles_until_unloaded(*manager, 12), std::nullopt);  // two minutes of recording
      auto text = manager->transcribe(kSpeech);
      ASSERT_TRUE(text.ok()) << text.error();
      EXPECT_EQ(*text, "texto");
      if (timeout == ModelUnloadTimeout::Sec5) {
        EXPECT_TRUE(manager->is_loaded());
      }
    }  // transcription done: the hold goes, which counts as activity
    if (timeout == ModelUnloadTimeout::Sec5) {
      EXPECT_EQ(cycles_until_unloaded(*manager, 2), 1);
      EXPECT_EQ(state_events(), std::vector<std::string>{"unloaded"});
    }
  }
}

TEST_F(IdleWatcherTest, DroppedHoldCountsAsActivity) {
  auto manager = loaded_manager(ModelUnloadTimeout::Min2);
  ModelHold hold = manager->hold_model();
  for (int i = 0; i < 30; ++i) run_idle_cycle(*manager);  // a cancelled five-minute recording
  EXPECT_TRUE(manager->is_loaded());
  hold.reset();
  EXPECT_FALSE(hold);
  EXPECT_EQ(cycles_until_unloaded(*manager, 40), 13);
}

TEST_F(IdleWatcherTest, HoldDroppedAfterTheManagerIsHarmless) {
  auto manager = loaded_manager(ModelUnloadTimeout::Min5);
  ModelHold hold = manager->hold_model();
  ASSERT_TRUE(hold);
  manager.reset();
  // The hold keeps nothing of the manager alive: its engine and watcher are gone.
  EXPECT_EQ(loader->script->alive, 0);
  EXPECT_EQ(clock->waiters(), 0);
  hold.reset();  // touches only state the hold shares (the sanitizer build sees any other)
  EXPECT_FALSE(hold);
}

TEST_F(IdleWatcherTest, StopsAtOnceWhenTheManagerGoes) {
  auto manager = loaded_manager(ModelUnloadTimeout::Min5);
  // A second handle going away does not stop the watcher.
  auto other = manager;
  other.reset();
  run_idle_cycle(*manager);

  log::Capture logs;
  // The clock never reaches the next check: only the stop request can end the sleep.
  manager.reset();
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Idle watcher thread shutting down gracefully"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Idle watcher thread joined successfully"));
  EXPECT_EQ(clock->waiters(), 0);
}

}  // namespace
}  // namespace murmel::transcription::testing
