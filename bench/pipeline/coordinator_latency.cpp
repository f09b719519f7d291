/*
 * Measures how long a press takes from TranscriptionCoordinator::send_input to the start of the
 * action bound to "transcribe". SignallingAction stamps the steady clock under its mutex and wakes
 * the waiting bench thread; coordinator_latency clears that stamp, posts one press, waits up to 5
 * s for the stamp and records the difference in microseconds.
 */
#include "coordinator_latency.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "bench_stats.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "util/clock.h"

namespace murmel::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts nothing that records: the coordinator stays Idle after each start.
class SignallingAction final : public pipeline::ShortcutAction {
 public:
  void start(platform::AppState&, const std::string&, const std::string&) override {
    {
      std::lock_guard lock(mutex);
      at = Clock::now();
    }
    cv.notify_all();
  }
  void stop(platform::AppState&, const std::string&, const std::string&) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<Clock::time_point> at;
};

}  // namespace

int coordinator_latency(int presses) {
  platform::AppState app;
  auto action = std::make_shared<SignallingAction>();
  app.manage(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{{"transcribe", action}}));
  auto clock = std::make_shared<util::ManualClock>();
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(presses));
  {
    pipeline::TranscriptionCoordinator coordinator(app, clock);
    for (int i = 0; i < presses; ++i) {
      // Moving the manual clock 31 ms per press keeps every press outside the coordinator's
      // debounce.
      clock->advance(31ms);
      std::unique_lock lock(action->mutex);
      // Cleared under the lock before posting, so a stamp left from the previous press cannot
      // satisfy the wait.
      action->at.reset();
      lock.unlock();
      const auto posted = Clock::now();
      coordinator.send_input("transcribe", "F9", true, false);
      lock.lock();
      // The predicate guards against spurious wake-ups; a press that does not arrive within 5 s
      // ends the run with status 1.
      if (!action->cv.wait_for(lock, 5s, [&] { return action->at.has_value(); })) {
        std::fprintf(stderr, "press %d never reached the action\n", i);
        return 1;
      }
      us.push_back(std::chrono::duration<double, std::micro>(*action->at - posted).count());
    }
    coordinator.shutdown();
  }
  const double p99 = percentile(us, 0.99);
  std::printf("coordinator post -> action, %d presses: p50 %.1f us, p99 %.1f us, max %.1f us; goal p99 < 2 ms: %s\n",
              presses, percentile(us, 0.5), p99, max_of(us), p99 < 2000.0 ? "met" : "NOT met");
  return 0;
}

}  // namespace murmel::bench
