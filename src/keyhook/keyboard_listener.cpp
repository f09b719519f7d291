#include "keyhook/keyboard_listener.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <variant>

#include "keyhook/hook_context.h"

namespace tobrin_keys {
namespace {

// The creator waits for the thread's word on its hooks; a creator that gave
// up leaves the thread to remove them again.
class InstallHandshake {
 public:
  enum class State { Pending, Installed, Failed, Abandoned };

  // Thread side; false when the creator has already given up.
  bool finish(State state, std::string error = {}) {
    {
      std::lock_guard lock(mutex_);
      if (state_ == State::Abandoned) return false;
      state_ = state;
      error_ = std::move(error);
    }
    changed_.notify_all();
    return true;
  }

  // Creator side: Pending is turned into Abandoned at the deadline.
  State wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return state_ != State::Pending; });
    if (state_ == State::Pending) state_ = State::Abandoned;
    return state_;
  }

  std::string error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Pending;
  std::string error_;
};

std::string failure_text(const InstallFailure& failure) {
  const char* hook = failure.hook == HookKind::Keyboard ? "keyboard" : "mouse";
  return std::string("Failed to install ") + hook + " hook: " + failure.error;
}

void run_listener(std::stop_token stop, std::shared_ptr<InputSource> source, Sender<RawKeyEvent> sender,
                  std::shared_ptr<BlockingSet> blocking, std::shared_ptr<InstallHandshake> handshake,
                  ListenerOptions options) {
  bool installed = false;
  try {
    // The context outlives the session, which removes the hooks as it goes.
    HookContext context(std::move(sender), std::move(blocking), std::move(options.is_own_input));
    auto result = source->install(context);
    if (auto* failure = std::get_if<InstallFailure>(&result)) {
      std::string text = failure_text(*failure);
      std::fprintf(stderr, "%s\n", text.c_str());
      handshake->finish(InstallHandshake::State::Failed, text);
      return;
    }
    auto session = std::move(std::get<std::unique_ptr<HookSession>>(result));
    installed = true;
    if (!handshake->finish(InstallHandshake::State::Installed)) return;
    while (!stop.stop_requested()) {
      if (session->pump(options.pump_interval) == PumpResult::Quit) break;
    }
  } catch (const std::exception& e) {
    // Nothing may leave the thread; the owner sees the channel close.
    if (!installed) handshake->finish(InstallHandshake::State::Failed, std::string("Failed to install keyboard hook: ") + e.what());
    spdlog::error("Keyboard listener stopped: {}", e.what());
  }
}

}  // namespace

Expected<KeyboardListener, std::string> KeyboardListener::create(std::shared_ptr<InputSource> source,
                                                                 std::shared_ptr<BlockingSet> blocking,
                                                                 ListenerOptions options) {
  auto [sender, receiver] = make_channel<RawKeyEvent>();
  auto handshake = std::make_shared<InstallHandshake>();
  bool can_swallow = source->can_swallow();
  bool blocks = blocking != nullptr;
  std::chrono::milliseconds install_timeout = options.install_timeout;
  KeyboardListener listener(std::move(receiver), can_swallow,
                            std::jthread(run_listener, source, std::move(sender), std::move(blocking), handshake,
                                         std::move(options)));
  switch (handshake->wait(install_timeout)) {
    case InstallHandshake::State::Installed:
      if (blocks && !can_swallow) {
        spdlog::warn("This input source only watches: keys of registered hotkeys also reach the focused application");
      }
      return listener;
    case InstallHandshake::State::Failed:
      return unexpected(handshake->error());
    case InstallHandshake::State::Pending:
    case InstallHandshake::State::Abandoned:
      break;
  }
  std::string text = "Timed out after " + std::to_string(install_timeout.count()) +
                     " ms waiting for the keyboard hook to be installed";
  spdlog::error("{}; stopping the listener", text);
  // Not joined: the thread may sit in a call that never returns. It finds the
  // handshake abandoned or the stop requested and ends by itself; what it
  // uses it holds shared.
  listener.thread_.request_stop();
  listener.thread_.detach();
  return unexpected(text);
}

}  // namespace tobrin_keys
