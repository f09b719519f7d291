#pragma once
// TaskRuntime: runs command bodies, downloads, transcription and history
// tasks off the calling thread.
#include <functional>

namespace murmel::platform {

class TaskRuntime {
 public:
  using Task = std::function<void()>;
  virtual ~TaskRuntime() = default;
  // Starts the task soon; never runs it on the calling thread's stack unless
  // the implementation says so (the inline fake does).
  virtual void spawn(Task task) = 0;
};

}  // namespace murmel::platform
