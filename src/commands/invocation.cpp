/*
 * Implements the settle-once reply. The sink, the command name and an atomic flag live in one heap
 * block that moves with the Reply, so a moved-from or default Reply holds none: settle does
 * nothing, settled() reports true and the destructor stays silent.
 */
#include "commands/invocation.h"

#include <atomic>

#include "util/log.h"

namespace murmel::commands {

struct Reply::Shared {
  ReplySink sink;
  std::string command;
  std::atomic<bool> settled{false};
};

Reply::Reply(ReplySink sink, std::string command) : shared_(std::make_unique<Shared>()) {
  shared_->sink = std::move(sink);
  shared_->command = std::move(command);
}

Reply::Reply() = default;
Reply::Reply(Reply&& other) noexcept = default;

Reply::~Reply() {
  if (shared_ && !shared_->settled.load()) {
    log::error(kCommandsLogTarget, "Command {} ended without an answer", shared_->command);
    settle(false, Json(kReplyDroppedText));
  }
}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    Reply dropped(std::move(*this));  // an unsettled reply held here rejects itself
    shared_ = std::move(other.shared_);
  }
  return *this;
}

void Reply::resolve(Json value) { settle(true, std::move(value)); }
void Reply::reject(Json value) { settle(false, std::move(value)); }
bool Reply::settled() const { return !shared_ || shared_->settled.load(); }

void Reply::settle(bool ok, Json value) {
  if (!shared_) return;
  // exchange checks and sets the flag in one atomic step, so when two threads settle at once only
  // one reaches the sink.
  if (shared_->settled.exchange(true)) {
    log::warn(kCommandsLogTarget, "Command {} answered twice; the second answer is dropped", shared_->command);
    return;
  }
  if (shared_->sink) shared_->sink(ok, std::move(value));
}

}  // namespace murmel::commands
