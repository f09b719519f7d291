/*
 * Posts one closure per paste to the main loop; the closure holds its own copies of the shared
 * pointers, so the paster, overlay, tray and clock stay alive until the job has run even if the
 * service is gone.
 */
#include "pipeline/paste/paste_job_service.h"

#include "audio/manager/duration_text.h"
#include "util/log.h"

namespace murmel::pipeline::paste {

PasteJobService::PasteJobService(std::shared_ptr<platform::MainLoop> main_loop, std::shared_ptr<TextPaster> paster,
                                 std::shared_ptr<RecordingOverlay> overlay, std::shared_ptr<TrayIcon> tray,
                                 std::shared_ptr<util::Clock> clock)
    : main_loop_(std::move(main_loop)),
      paster_(std::move(paster)),
      overlay_(std::move(overlay)),
      tray_(std::move(tray)),
      clock_(std::move(clock)) {}

util::Status PasteJobService::paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                                    PasteFinished on_finished) {
  // The returned status is only the post's; the paste's own result is just logged, and on_finished
  // runs whether it succeeded or failed.
  return main_loop_->post([paster = paster_, overlay = overlay_, tray = tray_, clock = clock_,
                           text = std::move(text), requested_at, on_finished = std::move(on_finished)]() mutable {
    auto pasted = paster->paste(std::move(text));
    if (pasted.ok()) {
      // Measured from requested_at, so the time spent queued on the main loop is included.
      log::debug(kActionsLogTarget, "Text pasted successfully in {}",
                 audio::duration_text(clock->now() - requested_at));
    } else {
      log::error(kActionsLogTarget, "Failed to paste transcription: {}", pasted.error());
    }
    // Overlay, tray and callback are optional; an empty one is skipped.
    if (overlay) overlay->hide_recording_overlay();
    if (tray) tray->change_tray_icon(TrayIconState::Idle);
    if (on_finished) on_finished();
  });
}

}  // namespace murmel::pipeline::paste
