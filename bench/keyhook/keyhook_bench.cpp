// How long the keyboard hook takes to decide on one event (it sits in the
// path of every key press of the desktop; goal: well under 50 us), and how
// long a key event takes from the input source to the matcher's output as a
// hotkey event (printed first as p50/p99 over a fixed count of events).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "keyhook/fake/simulated_hook_chain.h"
#include "keyhook/hook_context.h"
#include "keyhook/hotkey_manager.h"
#include "keyhook/hotkey_parser.h"
#include "keyhook/virtual_keys.h"

namespace tobrin_keys {
namespace {

Hotkey hk(const char* text) { return parse_hotkey(text).value(); }

// One hook call per iteration over a typing pattern with a blocked
// combination in it, against a blocking set of `range(0)` hotkeys.
void BM_HookDecision(benchmark::State& state) {
  auto blocking = std::make_shared<BlockingSet>();
  {
    auto set = blocking->lock();
    const char* texts[] = {"ctrl+space", "ctrl+shift", "alt_right+f1", "ctrl+shift+escape", "cmd+mousex1",
                           "shift+f12",  "ctrl+alt+d", "fn+a"};
    for (int i = 0; i < state.range(0); ++i) (*set)->insert(hk(texts[i % 8]));
  }
  auto [sender, receiver] = make_channel<RawKeyEvent>();
  HookContext hooks(std::move(sender), blocking);
  struct Step {
    KeyMessage message;
    std::uint16_t vk;
  };
  const std::array<Step, 8> steps{{{KeyMessage::KeyDown, vk::LControl}, {KeyMessage::KeyDown, vk::Space},
                                   {KeyMessage::KeyUp, vk::Space}, {KeyMessage::KeyUp, vk::LControl},
                                   {KeyMessage::KeyDown, vk::letter('A')}, {KeyMessage::KeyUp, vk::letter('A')},
                                   {KeyMessage::KeyDown, vk::function(22)}, {KeyMessage::KeyUp, vk::function(22)}}};
  std::size_t i = 0;
  for (auto _ : state) {
    const Step& s = steps[i++ % steps.size()];
    KeyboardRecord record;
    record.vk_code = s.vk;
    benchmark::DoNotOptimize(hooks.keyboard_hook_proc(s.message, record));
    // The matcher drains the channel as it goes; do the same so it stays short.
    if ((i & 255) == 0) {
      while (receiver.try_recv()) {
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_HookDecision)->Arg(1)->Arg(8);

// One whole key-down through the simulated system: the hop to the listener
// thread, the decision, the verdict back (what a typed key waits for).
void BM_KeyThroughTheHookChain(benchmark::State& state) {
  auto chain = std::make_shared<fake::SimulatedHookChain>();
  auto manager = HotkeyManager::create(chain);
  if (!manager) {
    state.SkipWithError(manager.error().c_str());
    return;
  }
  (void)manager->register_hotkey(hk("ctrl+space"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain->key_down(vk::letter('A')));
    chain->key_up(vk::letter('A'));
    while (manager->try_recv()) {
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_KeyThroughTheHookChain)->Unit(benchmark::kMicrosecond);

// From the moment the source produces a key-down (stamped just before the
// simulated system delivers it to the hooks) to the moment the matcher's
// output hands the hotkey event to its owner (stamped by an owner thread that
// waits on the output). A fixed count of events, one in flight at a time, so
// the run is bounded whatever the figures.
void print_source_to_matcher_latency() {
  constexpr int kEvents = 10000;
  auto chain = std::make_shared<fake::SimulatedHookChain>();
  auto manager = HotkeyManager::create(chain);
  if (!manager) {
    std::printf("source to matcher: skipped (%s)\n", manager.error().c_str());
    return;
  }
  (void)manager->register_hotkey(hk("f9"));
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::time_point::rep> produced{0};
  std::atomic<int> received{0};
  std::vector<double> latencies_us;
  latencies_us.reserve(kEvents);
  std::jthread owner([&](std::stop_token stop) {
    while (!stop.stop_requested() && received.load() < 2 * kEvents) {
      if (auto event = manager->try_recv()) {
        const auto now = Clock::now().time_since_epoch().count();
        if (event->state == KeyState::Pressed)
          latencies_us.push_back(static_cast<double>(now - produced.load()) / 1e3);
        received.fetch_add(1);
      } else {
        std::this_thread::yield();
      }
    }
  });
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kEvents && Clock::now() < deadline; ++i) {
    const int before = received.load();
    produced.store(Clock::now().time_since_epoch().count());
    chain->key_down(vk::function(9));
    while (received.load() == before && Clock::now() < deadline) std::this_thread::yield();
    chain->key_up(vk::function(9));
    while (received.load() == before + 1 && Clock::now() < deadline) std::this_thread::yield();
  }
  owner.request_stop();
  owner.join();
  if (latencies_us.empty()) {
    std::printf("source to matcher: no event arrived\n");
    return;
  }
  std::sort(latencies_us.begin(), latencies_us.end());
  auto at = [&](double q) { return latencies_us[static_cast<std::size_t>(q * double(latencies_us.size() - 1))]; };
  std::printf("source to matcher output, %zu key-downs: p50 %.1f us, p99 %.1f us, max %.1f us\n",
              latencies_us.size(), at(0.5), at(0.99), latencies_us.back());
  std::fflush(stdout);
}

}  // namespace
}  // namespace tobrin_keys

int main(int argc, char** argv) {
  tobrin_keys::print_source_to_matcher_latency();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
