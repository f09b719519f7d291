#pragma once
// The engine slot and its guard. A thread that leaves the guard's scope by an
// exception marks the slot as poisoned; every later lock warns about it and
// goes on (there is no state the exception could have half-changed that the
// slot's users rely on).
#include <cstdint>
#include <memory>
#include <mutex>

#include "transcription/speech_engine.h"

namespace murmel::transcription {

struct EngineSlot {
  std::unique_ptr<SpeechEngine> engine;  // empty when no model is loaded
  // Moves on every load, unload and discard of an engine, so a transcription
  // can tell whether the engine it took out still belongs in the slot.
  std::uint64_t generation = 0;
};

struct GuardedEngineSlot {
  std::mutex mutex;
  bool poisoned = false;  // guarded by mutex
  EngineSlot slot;        // guarded by mutex
};

class EngineLock {
 public:
  explicit EngineLock(GuardedEngineSlot& guarded);
  ~EngineLock();
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

  EngineSlot* operator->() { return &guarded_.slot; }
  EngineSlot& operator*() { return guarded_.slot; }
  bool has_engine() const { return guarded_.slot.engine != nullptr; }

 private:
  GuardedEngineSlot& guarded_;
  std::unique_lock<std::mutex> lock_;
  int uncaught_at_start_;
};

}  // namespace murmel::transcription
