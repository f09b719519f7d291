/*
 * Scoped lock on a GuardedEngineSlot that marks the slot poisoned when its scope is left by an
 * exception thrown while it was held.
 */
#include "transcription/engine_lock.h"

#include <exception>

#include "transcription/log_target.h"
#include "util/log.h"

namespace murmel::transcription {

EngineLock::EngineLock(GuardedEngineSlot& guarded)
    : guarded_(guarded), lock_(guarded.mutex), uncaught_at_start_(std::uncaught_exceptions()) {
  if (guarded_.poisoned) log::warn(kLogTarget, "Engine mutex was poisoned by a previous panic, recovering");
}

EngineLock::~EngineLock() {
  if (std::uncaught_exceptions() > uncaught_at_start_) guarded_.poisoned = true;
}

}  // namespace murmel::transcription
