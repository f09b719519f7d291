#pragma once
// The pipeline's cancel binding on whichever back-end `keyboard_implementation`
// selects when the call is made.
#include "pipeline/cancel_binding.h"
#include "platform/app_state.h"

namespace murmel::shortcuts {

class ShortcutCancelBinding final : public pipeline::CancelBinding {
 public:
  // `app` is not owned and must outlive this object.
  explicit ShortcutCancelBinding(platform::AppState& app) : app_(app) {}

  void register_cancel_shortcut() override;
  void unregister_cancel_shortcut() override;

 private:
  platform::AppState& app_;
};

}  // namespace murmel::shortcuts
