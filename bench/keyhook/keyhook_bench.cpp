// How long the keyboard hook takes to decide on one event (it sits in the
// path of every key press of the desktop; goal: well under 50 us), and how
// long a raw event takes from the listener to the owner as a hotkey event.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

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

// From the moment the hook has decided on a key-down (the raw event is in the
// listener's channel) until the owner's try_recv returns the hotkey event.
void BM_ListenerToMatcherHandOff(benchmark::State& state) {
  auto chain = std::make_shared<fake::SimulatedHookChain>();
  auto manager = HotkeyManager::create(chain);
  if (!manager) {
    state.SkipWithError(manager.error().c_str());
    return;
  }
  (void)manager->register_hotkey(hk("f9"));
  for (auto _ : state) {
    chain->key_down(vk::function(9));
    auto start = std::chrono::steady_clock::now();
    while (!manager->try_recv()) {
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    chain->key_up(vk::function(9));
    while (!manager->try_recv()) {
    }
  }
}
BENCHMARK(BM_ListenerToMatcherHandOff)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

}  // namespace
}  // namespace tobrin_keys

BENCHMARK_MAIN();
