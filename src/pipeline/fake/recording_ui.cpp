/*
 * Test doubles that record each tray, overlay, cancel-binding and paste call as a text entry in a
 * shared Timeline, whose mutex guards the entries and whose condition variable lets tests wait for
 * entries added on other threads. Each double updates its own state under its own mutex and
 * releases it before adding the entry, so the timeline lock is never taken while a double's lock
 * is held. The paste double does its work in a job posted to the MainLoop.
 */
#include "pipeline/fake/recording_ui.h"

#include <algorithm>
#include <thread>

namespace murmel::pipeline::fake {

void Timeline::add(std::string entry) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Notified after the lock is released; each waiter in wait_for recounts under the lock.
  changed_.notify_all();
}

std::vector<std::string> Timeline::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> Timeline::with_prefix(std::string_view prefix) const {
  std::vector<std::string> out;
  // entries() copies under the lock, so the filtering runs on a snapshot without holding mutex_.
  for (auto& entry : entries()) {
    if (entry.starts_with(prefix)) out.push_back(entry);
  }
  return out;
}

std::size_t Timeline::count(std::string_view entry) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

bool Timeline::wait_for(std::string_view entry, std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts occurrences, so n = 2 waits for a second copy of the entry and n = 0 returns true at
  // once.
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= n;
  });
}

void Timeline::clear() {
  std::lock_guard lock(mutex_);
  // No notification: a waiter only rechecks on the next add or at its timeout.
  entries_.clear();
}

const char* tray_state_name(TrayIconState state) {
  switch (state) {
    case TrayIconState::Idle:
      return "Idle";
    case TrayIconState::Recording:
      return "Recording";
    case TrayIconState::Transcribing:
      return "Transcribing";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

void RecordingTray::change_tray_icon(TrayIconState state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  timeline_->add(std::string("tray:") + tray_state_name(state));
}

TrayIconState RecordingTray::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void RecordingOverlayDouble::show_recording_overlay(std::string_view state) {
  {
    std::lock_guard lock(mutex_);
    visible_ = true;
  }
  timeline_->add("overlay:" + std::string(state));
}

void RecordingOverlayDouble::hide_recording_overlay() {
  {
    std::lock_guard lock(mutex_);
    visible_ = false;
  }
  timeline_->add("overlay:hide");
}

bool RecordingOverlayDouble::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

void RecordingCancelBinding::register_cancel_shortcut() {
  // The sleep comes before the state change, so the entry appears only after the latency, as with
  // a back-end that answers late.
  std::this_thread::sleep_for(latency_);
  {
    std::lock_guard lock(mutex_);
    registered_ = true;
  }
  timeline_->add("cancel:register");
}

void RecordingCancelBinding::unregister_cancel_shortcut() {
  std::this_thread::sleep_for(latency_);
  {
    std::lock_guard lock(mutex_);
    registered_ = false;
  }
  timeline_->add("cancel:unregister");
}

bool RecordingCancelBinding::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

util::Status RecordingPaste::paste(std::string text, std::chrono::steady_clock::time_point,
                                   PasteFinished on_finished) {
  // Text and on_finished move into the job; paste returns the post's own status.
  return loop_.post([this, text = std::move(text), on_finished = std::move(on_finished)] {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mutex_);
      pasted_.push_back(text);
      // Copied under the lock and called after it is released, so a hook may call pasted() or
      // on_paste() without deadlocking on the non-recursive mutex.
      hook = hook_;
    }
    timeline_->add("paste:" + text);
    if (hook) hook(text);
    // This order puts "paste:<text>" before "overlay:hide" and "tray:Idle" in the timeline, and
    // all three before on_finished runs.
    overlay_->hide_recording_overlay();
    tray_->change_tray_icon(TrayIconState::Idle);
    if (on_finished) on_finished();
  });
}

std::vector<std::string> RecordingPaste::pasted() const {
  std::lock_guard lock(mutex_);
  return pasted_;
}

void RecordingPaste::on_paste(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

}  // namespace murmel::pipeline::fake
