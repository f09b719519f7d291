#pragma once
// FakeDialog: keeps the boxes shown, in order; the test answers them as the
// user would (the callback runs then) or lets the next one fail to open.
#include <mutex>
#include <vector>

#include "platform/dialog.h"

namespace murmel::platform::fake {

class FakeDialog final : public Dialog {
 public:
  void show(DialogContent content, Answered on_answer) override {
    std::lock_guard lock(mutex_);
    if (fail_next_) {
      fail_next_ = false;  // dropped, as a box that cannot open is
      return;
    }
    shown_.push_back({std::move(content), std::move(on_answer)});
  }

  // Control interface.
  std::vector<DialogContent> shown() const {
    std::lock_guard lock(mutex_);
    std::vector<DialogContent> contents;
    for (const auto& box : shown_) contents.push_back(box.content);
    return contents;
  }
  // Answers the box at `index`; false when there is none or it was answered.
  bool answer(std::size_t index, bool accepted) {
    Answered callback;
    {
      std::lock_guard lock(mutex_);
      if (index >= shown_.size() || !shown_[index].on_answer) return false;
      callback = std::move(shown_[index].on_answer);
      shown_[index].on_answer = nullptr;
    }
    callback(accepted);
    return true;
  }
  void fail_next() {
    std::lock_guard lock(mutex_);
    fail_next_ = true;
  }

 private:
  struct Box {
    DialogContent content;
    Answered on_answer;
  };
  mutable std::mutex mutex_;
  std::vector<Box> shown_;
  bool fail_next_ = false;
};

}  // namespace murmel::platform::fake
