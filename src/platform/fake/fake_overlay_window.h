#pragma once
// FakeOverlayWindow: a window that records its operations and state, and
// whose lookup can be emptied (no window of the label).
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/overlay_window.h"

namespace murmel::platform::fake {

class FakeOverlayWindow final : public OverlayWindow {
 public:
  util::Status show() override;
  util::Status hide() override;
  util::Status set_position(double x, double y) override;
  util::Status keep_above_without_focus() override;

  bool visible() const;
  std::optional<std::pair<double, double>> position() const;
  // "show", "hide", "position", "keep_above", in order.
  std::vector<std::string> operations() const;
  std::size_t count(std::string_view operation) const;
  // Waits (real time) until `operation` happened at least n times in all.
  bool wait_for(std::string_view operation, std::size_t n,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Every operation fails from now on (and changes nothing).
  void fail_all(bool fail);

 private:
  util::Status record(std::string operation);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> operations_;
  bool visible_ = false;
  std::optional<std::pair<double, double>> position_;
  bool fail_ = false;
};

class FakeOverlayWindowLookup final : public OverlayWindowLookup {
 public:
  // `window` answers for `label`; null: no window at all.
  FakeOverlayWindowLookup(std::string label, std::shared_ptr<OverlayWindow> window)
      : label_(std::move(label)), window_(std::move(window)) {}
  std::shared_ptr<OverlayWindow> find(std::string_view label) const override {
    return label == label_ ? window_ : nullptr;
  }

 private:
  std::string label_;
  std::shared_ptr<OverlayWindow> window_;
};

}  // namespace murmel::platform::fake
