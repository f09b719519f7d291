/*
 * Press and release only enqueue inputs; a thread started in the constructor drains the queue and
 * calls the handlers with the mutex released. queued_ and delivered_ count inputs in and out, so
 * flush can wait for everything sent before it. The registrations, the queue and the counters
 * share one mutex and one condition variable.
 */
#include "platform/fake/fake_global_shortcut.h"

namespace murmel::platform::fake {

FakeGlobalShortcut::FakeGlobalShortcut() {
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

// After request_stop, taking and dropping the mutex means serve is either already waiting or has
// not yet tested its predicate, so the notify below is not lost; the jthread member then joins.
FakeGlobalShortcut::~FakeGlobalShortcut() {
  thread_.request_stop();
  {
    std::lock_guard lock(mutex_);
  }
  changed_.notify_all();
}

GlobalShortcut::Availability FakeGlobalShortcut::availability() const {
  std::lock_guard lock(mutex_);
  if (unavailable_) return {false, *unavailable_};
  return {};
}

util::Status FakeGlobalShortcut::register_shortcut(const ServiceShortcut& shortcut, Handler handler) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return util::fail(*unavailable_);
  auto id = shortcut.id();
  // Refusals are checked in order: unavailable, already registered, held elsewhere.
  if (registered_.count(id)) return util::fail(service_shortcut_text(shortcut) + " is already registered");
  if (held_elsewhere_.count(id))
    return util::fail(service_shortcut_text(shortcut) + " is held by another application (BadAccess)");
  // The handler is shared so serve can still call it after unlocking, even if it is unregistered
  // in the meantime.
  registered_[id] = Entry{std::make_shared<Handler>(std::move(handler)), false};
  return {};
}

util::Status FakeGlobalShortcut::unregister(const ServiceShortcut& shortcut) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return util::fail(*unavailable_);
  if (registered_.erase(shortcut.id()) == 0) return util::fail(service_shortcut_text(shortcut) + " is not registered");
  return {};
}

bool FakeGlobalShortcut::is_registered(const ServiceShortcut& shortcut) const {
  std::lock_guard lock(mutex_);
  return registered_.count(shortcut.id()) != 0;
}

void FakeGlobalShortcut::hold_elsewhere(const ServiceShortcut& shortcut) {
  std::lock_guard lock(mutex_);
  held_elsewhere_.insert(shortcut.id());
}

void FakeGlobalShortcut::set_unavailable(std::string reason) {
  std::lock_guard lock(mutex_);
  unavailable_ = std::move(reason);
}

void FakeGlobalShortcut::press(const ServiceShortcut& shortcut) { input(shortcut, ShortcutState::Pressed); }
void FakeGlobalShortcut::release(const ServiceShortcut& shortcut) { input(shortcut, ShortcutState::Released); }

void FakeGlobalShortcut::input(const ServiceShortcut& shortcut, ShortcutState state) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({shortcut, state});
    ++queued_;
  }
  changed_.notify_all();
}

void FakeGlobalShortcut::flush() {
  std::unique_lock lock(mutex_);
  // Only inputs queued before this call are awaited; later ones do not extend the wait.
  auto target = queued_;
  changed_.wait(lock, [&] { return delivered_ >= target; });
}

std::size_t FakeGlobalShortcut::registered_count() const {
  std::lock_guard lock(mutex_);
  return registered_.size();
}

void FakeGlobalShortcut::serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stop.stop_requested() || !queue_.empty(); });
    // Stop is tested before the queue, so inputs still queued at destruction are dropped.
    if (stop.stop_requested()) return;
    Input next = queue_.front();
    queue_.pop_front();
    std::shared_ptr<Handler> handler;
    auto it = registered_.find(next.shortcut.id());
    if (it != registered_.end()) {
      bool pressed = next.state == ShortcutState::Pressed;
      // Only a change of state calls the handler: a second press while down, or a release while
      // up, does nothing.
      if (it->second.down != pressed) {
        it->second.down = pressed;
        handler = it->second.handler;
      }
    }
    lock.unlock();
    if (handler && *handler) (*handler)(next.shortcut, next.state);
    lock.lock();
    // Counted whether or not a handler ran, so flush also covers dropped inputs.
    ++delivered_;
    changed_.notify_all();
  }
}

}  // namespace murmel::platform::fake
