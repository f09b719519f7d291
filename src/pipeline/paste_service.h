#pragma once
// PasteService: the hand-over of a dictation's final text to the paste step,
// which runs on the main thread (clipboard, paste keys, auto-submit).
#include <chrono>
#include <functional>
#include <string>

#include "util/result.h"

namespace murmel::pipeline {

class PasteService {
 public:
  // Called exactly once when the paste job of that text has ended, whatever
  // its outcome, after the job has hidden the overlay and set the tray to
  // Idle. It runs on the main thread: keep it short and never wait in it.
  using PasteFinished = std::function<void()>;

  virtual ~PasteService() = default;

  // Queues the paste of `text` on the main thread and returns at once,
  // without waiting for the paste. `requested_at` is the monotonic instant
  // of the request (the paste logs its delay from it). Fails when the job
  // cannot be delivered to the main thread; `on_finished` is then never
  // called and the caller hides the overlay and resets the tray itself. A
  // delivered job that the main loop drops unrun at exit does not call it.
  virtual util::Status paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                             PasteFinished on_finished) = 0;
};

}  // namespace murmel::pipeline
