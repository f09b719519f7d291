#pragma once
// Shared helpers of the keyhook tests: printing, draining and a log sink.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include "keyhook/hotkey.h"
#include "keyhook/hotkey_parser.h"
#include "keyhook/keyboard_listener.h"

namespace tobrin_keys {

inline void PrintTo(const RawKeyEvent& e, std::ostream* os) {
  *os << (e.is_key_down ? "down " : "up ") << modifiers_debug(e.modifiers) << " "
      << (e.key ? std::string(key_enumerator_name(*e.key)) : "no key");
}

inline void PrintTo(const HotkeyEvent& e, std::ostream* os) {
  *os << hotkey_id_debug(e.id) << " " << key_state_name(e.state);
}

inline Hotkey hk(const char* text) {
  auto parsed = parse_hotkey(text);
  if (!parsed) throw std::runtime_error(std::string("bad hotkey in test: ") + text);
  return parsed.value();
}

inline std::vector<RawKeyEvent> drain(KeyboardListener& listener) {
  std::vector<RawKeyEvent> events;
  while (auto e = listener.try_recv()) events.push_back(*e);
  return events;
}

inline RawKeyEvent press(Modifiers m, std::optional<Key> k = std::nullopt) { return {m, k, true}; }
inline RawKeyEvent release(Modifiers m, std::optional<Key> k = std::nullopt) { return {m, k, false}; }

// Runs KeyboardListener::create on a thread of its own and waits at most
// `bound` for it, so that a create that never returns fails the test
// instead of hanging it. Nothing when it did not return in time (the thread
// is left behind with what it holds).
inline std::optional<Expected<KeyboardListener, std::string>> create_within(std::shared_ptr<InputSource> source,
                                                                           ListenerOptions options,
                                                                           std::chrono::milliseconds bound) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Expected<KeyboardListener, std::string>> result;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome, source = std::move(source), options = std::move(options)]() mutable {
    auto created = KeyboardListener::create(std::move(source), nullptr, std::move(options));
    std::lock_guard lock(outcome->mutex);
    outcome->result.emplace(std::move(created));
    outcome->done.notify_all();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  if (!outcome->done.wait_for(lock, bound, [&] { return outcome->result.has_value(); })) return std::nullopt;
  return std::move(outcome->result);
}

// Polls `condition` until it holds, at most `bound`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Routes spdlog's default logger into a callback for the length of a test.
class LogTap {
 public:
  explicit LogTap(std::function<void(const std::string&)> on_message) {
    auto sink = std::make_shared<Sink>(std::move(on_message));
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("keyhook-test", sink));
  }
  ~LogTap() { spdlog::set_default_logger(previous_); }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit Sink(std::function<void(const std::string&)> f) : f_(std::move(f)) {}

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override { f_(std::string(msg.payload.data(), msg.payload.size())); }
    void flush_() override {}

   private:
    std::function<void(const std::string&)> f_;
  };

  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace tobrin_keys
