#pragma once
// Bridge: the pages' calls to the native side and the native events to the
// pages. A call is either a framework service ("plugin:" names, answered by
// the bridge itself) or handed to the command layer's dispatch; each call's
// promise is settled exactly once. Events travel as serialised JSON only.
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/events.h"
#include "util/result.h"

namespace murmel::platform {

// One call from a page.
struct BridgeCall {
  std::string window;   // label of the calling window
  std::string command;  // as the page wrote it, compared exactly
  nlohmann::json args = nlohmann::json::object();
};

// ok=true resolves the page's promise with `value`, ok=false rejects it.
using BridgeSettle = std::function<void(bool ok, nlohmann::ordered_json value)>;

// The command layer's entry. Answers false, leaving `settle` untouched, when
// no command has the name; otherwise settles it now or later, on any thread.
using BridgeDispatch = std::function<bool(BridgeCall call, BridgeSettle settle)>;

// Settles a page's promise once: later settlements are ignored, and the last
// copy dropped unsettled rejects it, so a page never waits forever.
class SettleOnce {
 public:
  SettleOnce(BridgeSettle settle, std::string what);
  void operator()(bool ok, nlohmann::ordered_json value) const;
  bool settled() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// "Command {} not found", the answer for a name nobody handles.
std::string bridge_command_not_found(std::string_view command);

// The event that arrives many times a second; only its latest value matters.
inline constexpr std::string_view kMicLevelEvent = "mic-level";

inline constexpr const char* kBridgeLogTarget = "murmel_lib::bridge";

class Bridge {
 public:
  virtual ~Bridge() = default;
  // To every page (empty `window`) or to the page of one window. Any thread;
  // returns at once. A "mic-level" not yet taken by a busy page is replaced
  // by the newer one instead of queued.
  virtual util::Status deliver(std::string_view window, std::string_view event, const EventPayload& payload) = 0;
};

}  // namespace murmel::platform
