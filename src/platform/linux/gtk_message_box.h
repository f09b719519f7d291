#pragma once
// Dialog as a non-modal GtkMessageDialog, opened on the main thread.
#include <memory>

#include "platform/dialog.h"
#include "platform/main_loop.h"

namespace murmel::platform::linux_impl {

class GtkMessageBox final : public Dialog {
 public:
  explicit GtkMessageBox(std::shared_ptr<MainLoop> main_loop) : main_loop_(std::move(main_loop)) {}
  void show(DialogContent content, Answered on_answer) override;

 private:
  std::shared_ptr<MainLoop> main_loop_;
};

}  // namespace murmel::platform::linux_impl
