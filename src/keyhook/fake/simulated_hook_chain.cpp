/*
 * Simulates the system's low-level hook chain inside one process. install() puts a per-listener
 * Hook record at the front of hooks_ and returns a Session, and that session's pump() runs the
 * listener's procedures on the listener's own thread. key() and mouse() build a record and call
 * deliver(), which hands the record to each hook in turn through the hook's pending slot and waits
 * on its condition variable for a verdict or the time-out. Input that no hook swallows is appended
 * to app_input_. The chain's mutex_ guards the hook list, counters, time and log, each Hook's
 * mutex guards its handoff fields, and the code never holds both at once.
 */
#include "keyhook/fake/simulated_hook_chain.h"

#include <algorithm>
#include <cstdio>

#include "keyhook/virtual_keys.h"

namespace tobrin_keys::fake {
namespace {

// Keys that get the extended flag whatever the caller passes; key() ORs this in, so
// key_down(vk::Left) is treated as extended even with extended=false.
bool always_extended(std::uint16_t code) {
  switch (code) {
    case vk::RControl: case vk::RMenu: case vk::Insert: case vk::Delete: case vk::Home: case vk::End:
    case vk::Prior: case vk::Next: case vk::Left: case vk::Up: case vk::Right: case vk::Down:
    case vk::LWin: case vk::RWin: case vk::Apps: case vk::Divide: case vk::NumLock: case vk::Snapshot:
      return true;
    default:
      return false;
  }
}

// Uppercase hex with a 0x prefix, e.g. 0xa2 gives "0xA2"; 16 bytes fit "0x", eight digits and the
// terminator.
std::string hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

}  // namespace

// A mouse record shows only its message number; a key record maps its message to a word, and KeyUp
// keeps the default "up", e.g. SysKeyDown with vk 0x41 gives "sysdown 0x41".
std::string AppInput::describe() const {
  if (!is_key) return "mouse " + hex(static_cast<std::uint32_t>(mouse_message));
  const char* what = "up";
  switch (key_message) {
    case KeyMessage::KeyDown: what = "down"; break;
    case KeyMessage::SysKeyDown: what = "sysdown"; break;
    case KeyMessage::SysKeyUp: what = "sysup"; break;
    case KeyMessage::KeyUp: break;
  }
  return std::string(what) + " " + hex(key.vk_code);
}

struct SimulatedHookChain::Input {
  AppInput data;
};

// The handoff slot between an injecting thread and one listener's pump. deliver sets pending, pump
// takes it and sets verdict, remove sets removed and post_quit sets quit. It is held by
// shared_ptr, so the copies made by deliver and post_quit stay valid after removal.
struct SimulatedHookChain::Hook {
  explicit Hook(HookProcedures& p) : procedures(&p) {}

  HookProcedures* procedures;  // not owned; valid while the session lives
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Input> pending;
  std::uint64_t sequence = 0;  // of the input being decided; stale verdicts are dropped
  std::optional<HookVerdict> verdict;
  bool removed = false;
  bool quit = false;
};

// Ties the hook's lifetime to the session, since the destructor takes the hook out of the chain;
// chain_ is a reference, so the chain must outlive every session.
class SimulatedHookChain::Session final : public HookSession {
 public:
  Session(SimulatedHookChain& chain, std::shared_ptr<Hook> hook) : chain_(chain), hook_(std::move(hook)) {}
  ~Session() override { chain_.remove(hook_); }

  // Quit wins over pending input. The input is moved out and pending is cleared before unlocking,
  // so deliver never hands the same input over twice, and the procedure runs unlocked so deliver's
  // timed wait can expire meanwhile.
  PumpResult pump(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(hook_->mutex);
    if (!hook_->changed.wait_for(lock, timeout, [&] { return hook_->pending.has_value() || hook_->quit; })) {
      return PumpResult::Continue;
    }
    if (hook_->quit) return PumpResult::Quit;
    Input input = std::move(*hook_->pending);
    hook_->pending.reset();
    std::uint64_t sequence = hook_->sequence;
    lock.unlock();
    const AppInput& in = input.data;
    HookVerdict verdict = in.is_key ? hook_->procedures->keyboard_hook_proc(in.key_message, in.key)
                                    : hook_->procedures->mouse_hook_proc(in.mouse_message, in.mouse);
    lock.lock();
    // deliver sets sequence to sequence+1 once it stops waiting, so a verdict for input 5 that
    // arrives after deliver moved on to 6 is dropped and cannot answer the next input.
    if (hook_->sequence == sequence) {
      hook_->verdict = verdict;
      hook_->changed.notify_all();
    }
    return PumpResult::Continue;
  }

 private:
  SimulatedHookChain& chain_;
  std::shared_ptr<Hook> hook_;
};

SimulatedHookChain::SimulatedHookChain(Options options) : options_(options) {}

SimulatedHookChain::~SimulatedHookChain() = default;

// A requested hang comes first, then a queued failure, which is used up once. A mouse failure
// counts one install and one removal, a keyboard failure counts nothing, and neither adds a hook.
std::variant<std::unique_ptr<HookSession>, InstallFailure> SimulatedHookChain::install(HookProcedures& procedures) {
  std::unique_lock lock(mutex_);
  if (hang_next_) {
    hang_next_ = false;
    hanging_ = true;
    // wait releases mutex_ while blocked, so release_install can take it and clear hanging_.
    install_released_.wait(lock, [&] { return !hanging_; });
  }
  if (next_failure_) {
    InstallFailure failure = std::move(*next_failure_);
    next_failure_.reset();
    if (failure.hook == HookKind::Mouse) {
      ++installs_;  // the keyboard hook went in and is taken out again
      ++removals_;
    }
    return failure;
  }
  auto hook = std::make_shared<Hook>(procedures);
  hooks_.push_front(hook);
  ++installs_;
  return std::unique_ptr<HookSession>(std::make_unique<Session>(*this, std::move(hook)));
}

// After the hook is erased and counted, it is marked removed under its own lock, and the wake-up
// ends a deliver waiting on it instead of leaving it to sit out its time-out.
void SimulatedHookChain::remove(const std::shared_ptr<Hook>& hook) {
  {
    std::lock_guard lock(mutex_);
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
    ++removals_;
  }
  std::lock_guard lock(hook->mutex);
  hook->removed = true;
  hook->changed.notify_all();
}

void SimulatedHookChain::fail_next_install(HookKind hook, std::string error) {
  std::lock_guard lock(mutex_);
  next_failure_ = InstallFailure{hook, std::move(error)};
}

void SimulatedHookChain::hang_next_install() {
  std::lock_guard lock(mutex_);
  hang_next_ = true;
}

// Clearing hang_next_ as well cancels a hang that was requested but not yet reached.
void SimulatedHookChain::release_install() {
  {
    std::lock_guard lock(mutex_);
    hang_next_ = false;
    hanging_ = false;
  }
  install_released_.notify_all();
}

// Only hooks installed at this moment are told to quit; the copy lets each hook lock be taken
// without holding mutex_.
void SimulatedHookChain::post_quit() {
  std::deque<std::shared_ptr<Hook>> hooks;
  {
    std::lock_guard lock(mutex_);
    hooks = hooks_;
  }
  for (const auto& hook : hooks) {
    std::lock_guard lock(hook->mutex);
    hook->quit = true;
    hook->changed.notify_all();
  }
}

std::size_t SimulatedHookChain::hook_count() const {
  std::lock_guard lock(mutex_);
  return hooks_.size();
}

std::size_t SimulatedHookChain::installs() const {
  std::lock_guard lock(mutex_);
  return installs_;
}

std::size_t SimulatedHookChain::removals() const {
  std::lock_guard lock(mutex_);
  return removals_;
}

void SimulatedHookChain::set_time(std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  time_ = ms;
}

InjectOutcome SimulatedHookChain::key(KeyInput input) {
  // Held through the whole delivery, waits included, so keyboard_ and the hooks see one input at a
  // time.
  std::lock_guard inject(inject_mutex_);
  bool extended = input.extended || always_extended(input.vk);
  auto report = keyboard_.transition(input.vk, input.down, extended);
  Input in;
  in.data.is_key = true;
  in.data.key_message = report.message;
  in.data.key.vk_code = input.vk;
  in.data.key.scan_code = input.scan_code;
  // The injected flag is added on top of the flags that the keyboard state reports.
  in.data.key.flags = report.flags | (input.injected ? kKeyFlagInjected : 0);
  in.data.key.extra_info = input.extra_info;
  {
    std::lock_guard lock(mutex_);
    in.data.key.time = time_;
  }
  return deliver(in);
}

InjectOutcome SimulatedHookChain::mouse(MouseMessage message, std::uint16_t x_button, bool injected) {
  std::lock_guard inject(inject_mutex_);
  Input in;
  in.data.is_key = false;
  in.data.mouse_message = message;
  // The X button number goes in the high word, e.g. x_button 2 gives mouse_data 0x20000.
  in.data.mouse.mouse_data = static_cast<std::uint32_t>(x_button) << 16;
  in.data.mouse.flags = injected ? kMouseFlagInjected : 0;
  {
    std::lock_guard lock(mutex_);
    in.data.mouse.time = time_;
  }
  return deliver(in);
}

// Works on a snapshot of the list, so a hook installed during delivery misses this input, while a
// hook removed meanwhile is skipped through its removed flag.
InjectOutcome SimulatedHookChain::deliver(const Input& input) {
  std::deque<std::shared_ptr<Hook>> hooks;
  {
    std::lock_guard lock(mutex_);
    hooks = hooks_;
  }
  InjectOutcome outcome;
  for (const auto& hook : hooks) {
    std::unique_lock lock(hook->mutex);
    if (hook->removed) continue;
    hook->pending = input;
    hook->verdict.reset();
    std::uint64_t sequence = ++hook->sequence;
    hook->changed.notify_all();
    // Ends on a verdict, on removal or on hook_timeout; a hook that timed out or was removed does
    // not count in hooks_called, and the input moves on.
    hook->changed.wait_for(lock, options_.hook_timeout, [&] { return hook->verdict.has_value() || hook->removed; });
    std::optional<HookVerdict> verdict = hook->verdict;
    // Withdraw the input and make a late answer stale.
    hook->pending.reset();
    hook->verdict.reset();
    hook->sequence = sequence + 1;
    lock.unlock();
    if (!verdict) continue;
    ++outcome.hooks_called;
    // A swallow stops the chain: older hooks are not called and nothing is logged. E.g. with three
    // hooks, if the newest passes and the second swallows, hooks_called is 2.
    if (*verdict == HookVerdict::Swallow) {
      outcome.swallowed = true;
      return outcome;
    }
  }
  // Reached only when no hook swallowed the input.
  std::lock_guard lock(mutex_);
  app_input_.push_back(input.data);
  return outcome;
}

std::vector<AppInput> SimulatedHookChain::application_input() const {
  std::lock_guard lock(mutex_);
  return app_input_;
}

std::vector<std::string> SimulatedHookChain::application_log() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> log;
  for (const auto& in : app_input_) log.push_back(in.describe());
  return log;
}

void SimulatedHookChain::clear_application_input() {
  std::lock_guard lock(mutex_);
  app_input_.clear();
}

}  // namespace tobrin_keys::fake
