// The keyboard-hook back-end's cost: the time from a key at the input
// source to the shortcut's action, through the listener, matcher and manager
// threads, and the processor time its threads take while nothing happens.
// A plain program that prints its figures.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "keyhook/fake/simulated_hook_chain.h"
#include "keyhook/virtual_keys.h"
#include "pipeline/shortcut_action.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "shortcuts/tobrin_keys_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace murmel;

// Stamps the moment the routing reached it.
class StampingAction final : public pipeline::ShortcutAction {
 public:
  // Press and release each add one stamp, so press i gives stamps 2i+1 and 2i+2.
  void start(platform::AppState&, const std::string&, const std::string&) override { stamp(); }
  void stop(platform::AppState&, const std::string&, const std::string&) override { stamp(); }

  // Blocks for up to 5 s until at least n stamps exist and returns the n-th stamp (counted from
  // 1), or nullopt on timeout; n must be at least 1.
  std::optional<Clock::time_point> wait(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return stamps_.size() >= n; })) return std::nullopt;
    return stamps_[n - 1];
  }

 public:
  // Holds the thread id of the most recent stamp; it stays 0 until the first stamp.
  std::atomic<long> manager_tid{0};

 private:
  void stamp() {
    auto now = Clock::now();
    // The kernel thread id is taken because it matches the entries under /proc/self/task read
    // below.
    manager_tid = static_cast<long>(::syscall(SYS_gettid));  // the routing runs on the manager thread
    std::lock_guard lock(mutex_);
    stamps_.push_back(now);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> stamps_;
};

// User plus system time of the whole process, summed over all of its threads.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of each thread of the process, in clock ticks.
std::map<long, long> thread_ticks() {
  std::map<long, long> ticks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The last ')' ends the command name, which may contain spaces or parentheses; the fields
    // after ") " start at field 3.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields 14 and 15 are the thread's user and system time in clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    // Keyed by the thread id, taken from the directory name.
    ticks[std::stol(task.path().filename().string())] = utime + stime;
  }
  return ticks;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Rounds p·(n−1) to the nearest index: with 400 values, p 0.99 gives 395.01 → 395, p 0.5 gives
  // 200, and p 1.0 gives 399, the maximum.
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main() {
  platform::fake::TempPaths paths;
  platform::AppState app;
  auto chain = std::make_shared<tobrin_keys::fake::SimulatedHookChain>();
  auto action = std::make_shared<StampingAction>();
  app.manage<platform::Store>(platform::JsonFileStore::open(paths.root() / "settings_store.json"));
  app.manage<platform::Events>(std::make_shared<platform::fake::RecordingEvents>());
  app.manage<tobrin_keys::InputSource>(chain);
  app.replace_for_test(
      std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{{"test", action}}));
  // Fails only if the shortcut back-end cannot start, after the store, events, the simulated chain
  // and the single "test" action are in place.
  if (auto started = shortcuts::init_tobrin_keys_shortcuts(app); !started) {
    std::fprintf(stderr, "init failed: %s\n", started.error().c_str());
    return 1;
  }
  auto state = app.require<shortcuts::TobrinKeysState>();
  settings::ShortcutBinding binding;
  binding.id = "test";
  binding.current_binding = "f5";
  if (!shortcuts::send_register_command(*state, binding)) return 1;

  // Latency: key down at the source to the action's start.
  constexpr int kPresses = 400;
  std::vector<double> latencies_ms;
  // The pause after each press cycles through seven lengths, from 1.0 ms to 14.8 ms (1000 + 2300·6
  // µs).
  for (int i = 0; i < kPresses; ++i) {
    // Taken before key_down, so the latency includes the chain's own call.
    auto sent = Clock::now();
    // vk::F1 + 4 is the fifth function key, matching the "f5" binding.
    chain->key_down(tobrin_keys::vk::F1 + 4);
    auto reached = action->wait(static_cast<std::size_t>(2 * i + 1));
    if (!reached) {
      std::fprintf(stderr, "press %d never reached the action\n", i);
      return 1;
    }
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(*reached - sent).count());
    chain->key_up(tobrin_keys::vk::F1 + 4);
    // Waiting for the release stamp keeps one press from overlapping the next.
    if (!action->wait(static_cast<std::size_t>(2 * i + 2))) return 1;
    // Spread the presses over the manager's 10 ms wait.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + 2300 * (i % 7)));
  }
  std::printf("key to action: p50 %.2f ms, p99 %.2f ms, max %.2f ms over %d presses (goal: p50 < 6 ms, p99 < 12 ms)\n",
              percentile(latencies_ms, 0.50), percentile(latencies_ms, 0.99), percentile(latencies_ms, 1.0), kPresses);

  // Idle: the listener, matcher and manager threads with nothing to do.
  constexpr auto kIdle = std::chrono::seconds(5);
  auto cpu_before = cpu_seconds();
  auto ticks_before = thread_ticks();
  auto wall_before = Clock::now();
  std::this_thread::sleep_for(kIdle);
  double cpu = cpu_seconds() - cpu_before;
  auto ticks_after = thread_ticks();
  double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  // Seconds per tick. At 100 ticks per second, one tick over the 5 s idle is 0.2 % of a core.
  const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  // A thread missing from either snapshot reads as 0, because map operator[] inserts it.
  long manager = ticks_after[action->manager_tid] - ticks_before[action->manager_tid];
  std::printf("idle cost: %.3f %% of one core over %.1f s, of which the manager thread %.3f %% (goal: < 0.2 %%)\n",
              100.0 * cpu / wall, wall, 100.0 * static_cast<double>(manager) * tick / wall);
  std::printf("per thread (%% of one core):");
  // Only threads alive after the idle period are listed; one that is new since the first snapshot
  // is measured from 0.
  for (const auto& [tid, after] : ticks_after)
    std::printf(" %ld%s %.3f", tid, tid == action->manager_tid ? " (manager)" : "",
                100.0 * static_cast<double>(after - ticks_before[tid]) * tick / wall);
  std::printf("\n");

  state->teardown();
  return 0;
}
