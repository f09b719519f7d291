#pragma once
// CancelBinding: adds and removes the "cancel" shortcut, which is live only
// while a recording runs. The shortcut layer implements it on the back-end
// that `keyboard_implementation` selects when the call is made.
//
// Both calls may block until the back-end answers (the keyboard-hook
// back-end's manager thread), so the pipeline makes them on a worker queue
// of its own, never on a shortcut thread. Failures are reported (logged) by
// the implementation; the pipeline does not learn of them.

namespace murmel::pipeline {

class CancelBinding {
 public:
  virtual ~CancelBinding() = default;

  virtual void register_cancel_shortcut() = 0;
  virtual void unregister_cancel_shortcut() = 0;
};

}  // namespace murmel::pipeline
