#pragma once
// ScriptedInputSource: a test double that replays a timed script of key and
// mouse input on a manual clock. Nothing happens until the clock is
// advanced; advance() plays every step that has come due, in time order,
// through a SimulatedHookChain (so the listeners' hooks decide on each step
// on their own threads) and returns when all of them are decided.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "keyhook/fake/simulated_hook_chain.h"
#include "keyhook/input_source.h"

namespace tobrin_keys::fake {

// Typematic defaults of the system: the first repeat after 500 ms, then
// about 30 a second.
inline constexpr std::uint32_t kRepeatDelayMs = 500;
inline constexpr std::uint32_t kRepeatIntervalMs = 33;

class ScriptedInputSource : public InputSource {
 public:
  struct Step {
    std::uint32_t at_ms = 0;
    bool is_key = true;
    KeyInput key;
    MouseMessage mouse = MouseMessage::Move;
    std::uint16_t x_button = 0;
  };

  ScriptedInputSource() = default;
  explicit ScriptedInputSource(SimulatedHookChain::Options options) : chain_(options) {}

  // Script; times in milliseconds from the clock's start. Steps at the same
  // time keep the order in which they were added.
  ScriptedInputSource& key_down(std::uint32_t at_ms, std::uint16_t vk, bool extended = false);
  ScriptedInputSource& key_up(std::uint32_t at_ms, std::uint16_t vk, bool extended = false);
  ScriptedInputSource& key(std::uint32_t at_ms, KeyInput input);
  // Holds a key from `from_ms` to `to_ms` with the system's auto-repeat of its key-down.
  ScriptedInputSource& hold(std::uint32_t from_ms, std::uint32_t to_ms, std::uint16_t vk, bool extended = false);
  ScriptedInputSource& mouse(std::uint32_t at_ms, MouseMessage message, std::uint16_t x_button = 0);

  // Moves the clock and plays what has come due.
  void advance(std::chrono::milliseconds by);
  void advance_to(std::uint32_t ms);
  // Plays the whole script.
  void run_all();
  std::uint32_t now() const;

  // Outcome of each step played so far, in order.
  std::vector<InjectOutcome> outcomes() const;

  SimulatedHookChain& chain() { return chain_; }

  // InputSource
  std::variant<std::unique_ptr<HookSession>, InstallFailure> install(HookProcedures& procedures) override {
    return chain_.install(procedures);
  }
  bool can_swallow() const override { return chain_.can_swallow(); }
  Availability availability() const override { return chain_.availability(); }

 private:
  void add(Step step);

  SimulatedHookChain chain_;
  mutable std::mutex mutex_;
  std::vector<Step> script_;  // sorted by time, stable
  std::size_t next_ = 0;
  std::uint32_t now_ = 0;
  std::vector<InjectOutcome> outcomes_;
};

}  // namespace tobrin_keys::fake
