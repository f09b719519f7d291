#pragma once
// MainLoop: the one UI thread. Windows, tray, clipboard and overlay are
// touched only there; other threads post work to it and do not wait, so a
// worker never blocks on a main thread that is itself waiting for it.
#include <functional>

#include "util/result.h"

namespace murmel::platform {

class MainLoop {
 public:
  using Job = std::function<void()>;
  virtual ~MainLoop() = default;

  // Queues `job` to run on the main thread and returns at once. Fails when
  // the loop has ended or was never started (the job is then dropped).
  virtual util::Status post(Job job) = 0;
  // Runs `job` on the main thread and returns when it has run: inline when
  // called on the main thread, otherwise posted and waited for. Fails as
  // `post` does. Never call from a thread the main thread may wait on.
  virtual util::Status invoke_sync(Job job) = 0;
  // True on the thread that runs the loop.
  virtual bool is_main() const = 0;

  // Runs the loop on the calling thread (which becomes the main thread)
  // until `exit`; returns the exit code.
  virtual int run() = 0;
  // Ends `run` with `code` once the current job has returned. Any thread.
  virtual void exit(int code) = 0;
  // Ends `run` with 0 like `exit` and asks for the program to start again:
  // whoever called `run` then leaves through the shutdown path and runs the
  // executable anew with its original arguments. Any thread.
  virtual void restart() = 0;
  // True once `restart` was called.
  virtual bool restart_requested() const = 0;
};

}  // namespace murmel::platform
