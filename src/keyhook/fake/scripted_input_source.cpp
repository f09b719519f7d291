/*
 * Keeps a time-sorted script of key and mouse steps and plays it against a manual clock. The
 * builders insert steps after the already-played index next_. advance_to takes due steps one at a
 * time, moves now_ (never backwards), injects each through chain_ with the lock released, and
 * records the outcome.
 */
#include "keyhook/fake/scripted_input_source.h"

#include <algorithm>

namespace tobrin_keys::fake {

void ScriptedInputSource::add(Step step) {
  std::lock_guard lock(mutex_);
  // Keep the steps still to come sorted; equal times stay in insertion order.
  auto it = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(), step.at_ms,
                             [](std::uint32_t at, const Step& s) { return at < s.at_ms; });
  script_.insert(it, std::move(step));
}

ScriptedInputSource& ScriptedInputSource::key(std::uint32_t at_ms, KeyInput input) {
  Step step;
  step.at_ms = at_ms;
  step.key = input;
  add(std::move(step));
  return *this;
}

ScriptedInputSource& ScriptedInputSource::key_down(std::uint32_t at_ms, std::uint16_t vk, bool extended) {
  return key(at_ms, KeyInput{vk, true, extended});
}

ScriptedInputSource& ScriptedInputSource::key_up(std::uint32_t at_ms, std::uint16_t vk, bool extended) {
  return key(at_ms, KeyInput{vk, false, extended});
}

ScriptedInputSource& ScriptedInputSource::hold(std::uint32_t from_ms, std::uint32_t to_ms, std::uint16_t vk,
                                               bool extended) {
  key_down(from_ms, vk, extended);
  // Example: holding from 0 to 1100 gives a key-down at 0, repeats at 500, 533, … 1094 (19 of
  // them), then the key-up at 1100. A hold of 500 ms or less gets no repeat.
  for (std::uint32_t t = from_ms + kRepeatDelayMs; t < to_ms; t += kRepeatIntervalMs) key_down(t, vk, extended);
  return key_up(to_ms, vk, extended);
}

ScriptedInputSource& ScriptedInputSource::mouse(std::uint32_t at_ms, MouseMessage message, std::uint16_t x_button) {
  Step step;
  step.at_ms = at_ms;
  step.is_key = false;
  step.mouse = message;
  step.x_button = x_button;
  add(std::move(step));
  return *this;
}

void ScriptedInputSource::advance(std::chrono::milliseconds by) {
  advance_to(now() + static_cast<std::uint32_t>(by.count()));
}

void ScriptedInputSource::advance_to(std::uint32_t ms) {
  for (;;) {
    Step step;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= script_.size() || script_[next_].at_ms > ms) {
        now_ = std::max(now_, ms);
        return;
      }
      // The step is copied out and the lock dropped before injecting, so now() and outcomes() stay
      // callable while the chain decides.
      step = script_[next_++];
      now_ = std::max(now_, step.at_ms);
    }
    chain_.set_time(step.at_ms);
    InjectOutcome outcome = step.is_key ? chain_.key(step.key) : chain_.mouse(step.mouse, step.x_button);
    std::lock_guard lock(mutex_);
    outcomes_.push_back(outcome);
  }
}

void ScriptedInputSource::run_all() {
  std::uint32_t last;
  {
    std::lock_guard lock(mutex_);
    // Plays up to the last step's time, or to now_ when the clock is already past it.
    last = script_.empty() ? now_ : std::max(now_, script_.back().at_ms);
  }
  advance_to(last);
}

std::uint32_t ScriptedInputSource::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::vector<InjectOutcome> ScriptedInputSource::outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

}  // namespace tobrin_keys::fake
