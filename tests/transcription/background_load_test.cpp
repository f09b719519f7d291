// Background loads with slow, failing and throwing doubles: the loading flag,
// the waiters it wakes, and what a transcription finds afterwards.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <future>
#include <stdexcept>

#include "manager_fixture.h"
#include "util/log.h"

namespace murmel::transcription::testing {
namespace {

using settings::AppSettings;
using Outcome = FakeLoader::Outcome;


// While it lives no thread can be created: the default stack of a new
// thread is larger than the address space.
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, (SIZE_MAX / 2) & ~std::size_t{0xFFFF});
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

 private:
  pthread_attr_t saved_;
};

class BackgroundLoadTest : public ManagerTest {
 protected:
  bool flag_set(TranscriptionManager& manager) {
    auto flag = manager.loading_flag();
    std::lock_guard lock(flag->mutex);
    return flag->is_loading;
  }
};

TEST_F(BackgroundLoadTest, TranscriptionWaitsForARunningLoad) {
  install_model();
  auto manager = make_manager();
  loader->load_gate.close();
  manager->initiate_model_load();
  ASSERT_TRUE(loader->load_gate.wait_for_arrivals(1));
  EXPECT_TRUE(flag_set(*manager));
  // A second start while the load runs starts nothing.
  manager->initiate_model_load();

  auto result = std::async(std::launch::async, [&] { return manager->transcribe(kSpeech); });
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  loader->load_gate.open();
  // Without the wait it would have found no engine.
  EXPECT_EQ(result.get().value_or("failed"), "texto");
  EXPECT_FALSE(flag_set(*manager));
  EXPECT_EQ(loader->script->built, 1);
  EXPECT_EQ(state_events(), (std::vector<std::string>{"loading_started", "loading_completed"}));

  // With an engine loaded, nothing starts.
  manager->initiate_model_load();
  EXPECT_EQ(loader->script->built, 1);
  EXPECT_EQ(state_events().size(), 2u);
}

TEST_F(BackgroundLoadTest, FailedOrThrowingLoadWakesEveryWaiter) {
  struct Row {
    Outcome outcome;
    bool catalog_throws;
    const char* logged;
  };
  install_model();
  for (const Row& r :
       {Row{Outcome::Fail, false,
            "Failed to load model: Failed to load parakeet model m1: io error: No such file or directory (os error 2)"},
        Row{Outcome::Throw, false, "Failed to load model: Failed to load parakeet model m1: loader exploded"},
        Row{Outcome::Succeed, true, "Failed to load model: catalogue unavailable"}}) {
    auto manager = make_manager();
    loader->outcome = r.outcome;
    catalog->throw_on_lookup(r.catalog_throws ? std::optional<std::string>("catalogue unavailable") : std::nullopt);
    loader->load_gate.close();
    log::Capture logs;
    manager->initiate_model_load();
    std::vector<std::future<util::Result<std::string>>> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.push_back(std::async(std::launch::async, [&] { return manager->transcribe(kSpeech); }));
    if (!r.catalog_throws) {
      ASSERT_TRUE(loader->load_gate.wait_for_arrivals(1));
    }
    loader->load_gate.open();
    for (auto& w : waiters) {
      auto result = w.get();
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "Model is not loaded for transcription.");
    }
    EXPECT_FALSE(flag_set(*manager));
    EXPECT_TRUE(logs.contains(spdlog::level::err, r.logged)) << r.logged;
    catalog->throw_on_lookup(std::nullopt);
    // The flag is free again: the next dictation loads.
    loader->outcome = Outcome::Succeed;
    manager->initiate_model_load();
    EXPECT_EQ(manager->transcribe(kSpeech).value_or("failed"), "texto");
  }
}

TEST_F(BackgroundLoadTest, EmptySelectionFailsWithModelNotFound) {
  auto manager = make_manager();
  change_settings([](AppSettings& s) { s.selected_model = ""; });
  log::Capture logs;
  manager->initiate_model_load();
  EXPECT_EQ(manager->transcribe(kSpeech).error(), "Model is not loaded for transcription.");
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to load model: Model not found: "));
  EXPECT_EQ(state_payloads().at(0).dump(),
            R"({"event_type":"loading_started","model_id":"","model_name":null,"error":null})");
}

TEST_F(BackgroundLoadTest, SelectionHoldingTheFlagMakesTranscriptionWait) {
  // The model selection takes the flag itself around its own load.
  install_model();
  auto manager = make_manager();
  auto flag = manager->loading_flag();
  {
    std::lock_guard lock(flag->mutex);
    flag->is_loading = true;
  }
  manager->initiate_model_load();  // no second load beside the selection's
  auto result = std::async(std::launch::async, [&] { return manager->transcribe(kSpeech); });
  ASSERT_TRUE(manager->load_model("m1").ok());
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  {
    std::lock_guard lock(flag->mutex);
    flag->is_loading = false;
    flag->loading_condvar.notify_all();
  }
  EXPECT_EQ(result.get().value_or("failed"), "texto");
  EXPECT_EQ(loader->script->built, 1);
}

TEST_F(BackgroundLoadTest, ManagerGoingAwayWaitsForItsLoad) {
  install_model();
  auto manager = make_manager();
  loader->load_gate.close();
  manager->initiate_model_load();
  ASSERT_TRUE(loader->load_gate.wait_for_arrivals(1));
  auto opener = std::async(std::launch::async, [&] { loader->load_gate.open(); });
  manager.reset();  // joins the load thread; nothing of the manager is touched afterwards
  opener.get();
  EXPECT_EQ(loader->script->alive, 0);
}

TEST_F(BackgroundLoadTest, ALoadThreadThatCannotStartClearsTheFlagAndSaysSo) {
  install_model();
  auto manager = make_manager();
  log::Capture logs;
  util::Status started;
  {
    NoNewThreads no_threads;
    started = manager->initiate_model_load();
  }
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().rfind("Failed to start the model load thread: ", 0), 0u) << started.error();
  EXPECT_TRUE(logs.contains(spdlog::level::err, started.error()));
  EXPECT_FALSE(flag_set(*manager));
  EXPECT_EQ(loader->script->built, 0);

  // Nothing is stuck: the next start loads, and a transcription gets its text.
  ASSERT_TRUE(manager->initiate_model_load().ok());
  EXPECT_EQ(manager->transcribe(kSpeech).value_or("failed"), "texto");
  EXPECT_EQ(loader->script->built, 1);
}

}  // namespace
}  // namespace murmel::transcription::testing
