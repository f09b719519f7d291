/*
 * Every window operation goes through record. Under one mutex it fails while fail_all is set,
 * tracks visibility and appends to the operation log, then wakes wait_for.
 */
#include "platform/fake/fake_overlay_window.h"

#include <algorithm>

namespace murmel::platform::fake {

util::Status FakeOverlayWindow::record(std::string operation) {
  std::lock_guard lock(mutex_);
  // A failure returns before anything changes, so the log, the visibility and any waiters stay as
  // they were.
  if (fail_) return util::fail("the window is gone");
  if (operation == "show") visible_ = true;
  if (operation == "hide") visible_ = false;
  operations_.push_back(std::move(operation));
  changed_.notify_all();
  return {};
}

util::Status FakeOverlayWindow::show() { return record("show"); }
util::Status FakeOverlayWindow::hide() { return record("hide"); }
util::Status FakeOverlayWindow::keep_above_without_focus() { return record("keep_above"); }

util::Status FakeOverlayWindow::set_position(double x, double y) {
  auto status = record("position");
  if (status.ok()) {
    // The position is stored under a second lock after record, and only when the operation was
    // logged.
    std::lock_guard lock(mutex_);
    position_ = {x, y};
  }
  return status;
}

bool FakeOverlayWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

std::optional<std::pair<double, double>> FakeOverlayWindow::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

std::vector<std::string> FakeOverlayWindow::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::size_t FakeOverlayWindow::count(std::string_view operation) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(operations_.begin(), operations_.end(), operation));
}

bool FakeOverlayWindow::wait_for(std::string_view operation, std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts every occurrence ever logged, e.g. n = 2 after one "show" waits for a second one; false
  // when the timeout passes first.
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count(operations_.begin(), operations_.end(), operation)) >= n;
  });
}

void FakeOverlayWindow::fail_all(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

}  // namespace murmel::platform::fake
