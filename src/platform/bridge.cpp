/*
 * Gives each page promise one shared state: SettleOnce copies share a single Shared, the first
 * call wins through an atomic exchange, and when the last copy is dropped unanswered the promise
 * is rejected with an internal error naming what.
 */
#include "platform/bridge.h"

#include <mutex>

#include "util/log.h"

namespace murmel::platform {

struct SettleOnce::Shared {
  BridgeSettle settle;
  std::string what;
  std::atomic<bool> settled{false};

  ~Shared() {
    if (!settled.load()) settle(false, nlohmann::ordered_json("internal error: " + what + " ended without an answer"));
  }
};

SettleOnce::SettleOnce(BridgeSettle settle, std::string what)
    : shared_(std::make_shared<Shared>()) {
  shared_->settle = std::move(settle);
  shared_->what = std::move(what);
}

void SettleOnce::operator()(bool ok, nlohmann::ordered_json value) const {
  // exchange returns the previous flag, so of concurrent callers exactly one sees false; every
  // later answer is only logged.
  if (shared_->settled.exchange(true)) {
    log::debug(kBridgeLogTarget, "{} was answered twice; the second answer is ignored", shared_->what);
    return;
  }
  shared_->settle(ok, std::move(value));
}

bool SettleOnce::settled() const { return shared_->settled.load(); }

std::string bridge_command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace murmel::platform
