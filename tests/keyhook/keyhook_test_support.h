#pragma once
// Shared helpers of the keyhook tests: printing, draining and a log sink.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <mutex>
#include <ostream>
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
