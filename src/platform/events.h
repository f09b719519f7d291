#pragma once
// Events: named messages from the native side to the front end's windows,
// and to native listeners inside the process.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

// Payloads keep their members in declared order, as the front end receives them.
using EventPayload = nlohmann::ordered_json;

class Events {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const EventPayload&)>;

  virtual ~Events() = default;

  // To every window and every native listener of `event`.
  virtual util::Status emit(std::string_view event, const EventPayload& payload) = 0;
  // To one window (by label) only.
  virtual util::Status emit_to(std::string_view window, std::string_view event, const EventPayload& payload) = 0;

  // Native listeners run on the emitting thread.
  virtual ListenerId listen(std::string event, Listener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;
};

}  // namespace murmel::platform
