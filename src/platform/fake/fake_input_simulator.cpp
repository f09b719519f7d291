/*
 * key and type_text check availability and any armed failure under the mutex. They then run the
 * optional on_send hook unlocked while sending_ is raised. Finally they stamp the transition with
 * the injected clock and update the set of held keys. keys_in_flight is true only while such a
 * hook runs.
 */
#include "platform/fake/fake_input_simulator.h"

namespace murmel::platform::fake {

std::string key_name(SimulatedKey key) {
  switch (key) {
    case SimulatedKey::Control: return "Control";
    case SimulatedKey::Shift: return "Shift";
    case SimulatedKey::Meta: return "Meta";
    case SimulatedKey::Return: return "Return";
    case SimulatedKey::Tab: return "Tab";
    case SimulatedKey::V: return "V";
    case SimulatedKey::Insert: return "Insert";
  }
  // Reached only for a value outside the listed keys.
  return "?";
}

FakeInputSimulator::FakeInputSimulator(std::shared_ptr<util::Clock> clock) : clock_(std::move(clock)) {}

util::Status FakeInputSimulator::available() const {
  std::lock_guard lock(mutex_);
  if (unavailable_) return util::fail(*unavailable_);
  return {};
}

util::Status FakeInputSimulator::key(SimulatedKey key, KeyDirection direction) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (unavailable_) return util::fail(*unavailable_);
    // An armed failure is spent only by the exact key and direction; the unavailable test comes
    // first, so the failure stays armed while unavailable.
    if (failure_ && failure_->key == key && failure_->direction == direction) {
      std::string error = std::move(failure_->error);
      failure_.reset();
      return util::fail(std::move(error));
    }
    hook = on_send_;
    ++sending_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  --sending_;
  // Time is read after the hook, so a clock advanced inside the hook shows on the event.
  auto at = clock_->now();
  // A direction that is neither Press nor Release passes both tests: a down then an up with the
  // same time, leaving the key not held.
  if (direction != KeyDirection::Release) {
    events_.push_back({at, key_name(key) + " down"});
    held_.insert(key);
  }
  if (direction != KeyDirection::Press) {
    events_.push_back({at, key_name(key) + " up"});
    held_.erase(key);
  }
  return {};
}

util::Status FakeInputSimulator::type_text(std::string_view text) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (unavailable_) return util::fail(*unavailable_);
    // Text with a NUL byte is refused before the hook runs and records nothing.
    if (text.find('\0') != std::string_view::npos) return util::fail(std::string(kNullByteError));
    hook = on_send_;
    ++sending_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  --sending_;
  events_.push_back({clock_->now(), "type:" + std::string(text)});
  return {};
}

util::Result<CursorPosition> FakeInputSimulator::cursor_position() {
  std::lock_guard lock(mutex_);
  if (unavailable_) return util::fail(*unavailable_);
  // The cursor starts at {0, 0}; set_cursor with no value makes this fail.
  if (!cursor_) return util::fail("the cursor position could not be read");
  return *cursor_;
}

bool FakeInputSimulator::keys_in_flight() const {
  std::lock_guard lock(mutex_);
  return sending_ > 0;
}

std::vector<FakeInputSimulator::Event> FakeInputSimulator::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeInputSimulator::transitions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& event : events_) out.push_back(event.what);
  return out;
}

std::set<SimulatedKey> FakeInputSimulator::held_keys() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void FakeInputSimulator::fail_next(SimulatedKey key, KeyDirection direction, std::string error) {
  std::lock_guard lock(mutex_);
  failure_ = Failure{key, direction, std::move(error)};
}

void FakeInputSimulator::set_unavailable(std::string reason) {
  std::lock_guard lock(mutex_);
  unavailable_ = std::move(reason);
}

void FakeInputSimulator::set_cursor(std::optional<CursorPosition> cursor) {
  std::lock_guard lock(mutex_);
  cursor_ = cursor;
}

void FakeInputSimulator::on_send(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  on_send_ = std::move(hook);
}

}  // namespace murmel::platform::fake
