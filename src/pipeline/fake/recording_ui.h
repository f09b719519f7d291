#pragma once
// Doubles of the pipeline's tray, overlay, cancel binding and paste step that
// write what happens, in order, into one shared Timeline. The paste double
// runs its job on a MainLoop, as the real paste does on the main thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/cancel_binding.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/tray_icon.h"
#include "platform/main_loop.h"

namespace murmel::pipeline::fake {

class Timeline {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;
  // Entries starting with `prefix`, in order.
  std::vector<std::string> with_prefix(std::string_view prefix) const;
  std::size_t count(std::string_view entry) const;
  // Waits (real time) until `entry` occurs at least `n` times.
  bool wait_for(std::string_view entry, std::size_t n = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> entries_;
};

const char* tray_state_name(TrayIconState state);

// "tray:Idle", "tray:Recording", "tray:Transcribing". Posts are not modelled:
// the call is recorded when it is made.
class RecordingTray final : public TrayIcon {
 public:
  explicit RecordingTray(std::shared_ptr<Timeline> timeline) : timeline_(std::move(timeline)) {}
  void change_tray_icon(TrayIconState state) override;
  TrayIconState state() const;

 private:
  std::shared_ptr<Timeline> timeline_;
  mutable std::mutex mutex_;
  TrayIconState state_ = TrayIconState::Idle;
};

// "overlay:recording", "overlay:transcribing", "overlay:hide".
class RecordingOverlayDouble final : public RecordingOverlay {
 public:
  explicit RecordingOverlayDouble(std::shared_ptr<Timeline> timeline) : timeline_(std::move(timeline)) {}
  void show_recording_overlay(std::string_view state) override;
  void hide_recording_overlay() override;
  bool visible() const;

 private:
  std::shared_ptr<Timeline> timeline_;
  mutable std::mutex mutex_;
  bool visible_ = false;
};

// "cancel:register", "cancel:unregister"; tracks whether the binding is
// registered. Like the hook back-end, each call blocks its caller for
// `latency` (the manager thread's answer).
class RecordingCancelBinding final : public CancelBinding {
 public:
  explicit RecordingCancelBinding(std::shared_ptr<Timeline> timeline,
                                  std::chrono::milliseconds latency = std::chrono::milliseconds(0))
      : timeline_(std::move(timeline)), latency_(latency) {}
  void register_cancel_shortcut() override;
  void unregister_cancel_shortcut() override;
  bool registered() const;

 private:
  std::shared_ptr<Timeline> timeline_;
  std::chrono::milliseconds latency_;
  mutable std::mutex mutex_;
  bool registered_ = false;
};

// Posts each paste to `loop`; the job records "paste:<text>", hides the
// overlay and sets the tray to Idle (as the real paste's end does), then
// reports the finish. A failed post is returned as the real service does.
class RecordingPaste final : public PasteService {
 public:
  RecordingPaste(std::shared_ptr<Timeline> timeline, platform::MainLoop& loop, std::shared_ptr<RecordingOverlay> overlay,
                 std::shared_ptr<TrayIcon> tray)
      : timeline_(std::move(timeline)), loop_(loop), overlay_(std::move(overlay)), tray_(std::move(tray)) {}
  util::Status paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                     PasteFinished on_finished) override;
  std::vector<std::string> pasted() const;
  // Called on the main thread with each pasted text, before the finish.
  void on_paste(std::function<void(const std::string&)> hook);

 private:
  std::shared_ptr<Timeline> timeline_;
  platform::MainLoop& loop_;
  std::shared_ptr<RecordingOverlay> overlay_;
  std::shared_ptr<TrayIcon> tray_;
  mutable std::mutex mutex_;
  std::vector<std::string> pasted_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace murmel::pipeline::fake
