#pragma once
// PasteJobService: hands each dictation's text to the main thread as one
// paste job: `paste`, its log line, then the overlay hidden and the tray
// back to Idle, then the caller's "finished" callback. The job blocks the
// main thread for its whole length and never pumps the loop meanwhile, so
// no other main-thread job runs inside it.
#include <memory>

#include "pipeline/paste/text_paster.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/tray_icon.h"
#include "platform/main_loop.h"

namespace murmel::pipeline::paste {

inline constexpr std::string_view kActionsLogTarget = "murmel_lib::actions";

class PasteJobService final : public PasteService {
 public:
  PasteJobService(std::shared_ptr<platform::MainLoop> main_loop, std::shared_ptr<TextPaster> paster,
                  std::shared_ptr<RecordingOverlay> overlay, std::shared_ptr<TrayIcon> tray,
                  std::shared_ptr<util::Clock> clock = util::system_clock());

  util::Status paste(std::string text, std::chrono::steady_clock::time_point requested_at,
                     PasteFinished on_finished) override;

 private:
  std::shared_ptr<platform::MainLoop> main_loop_;
  std::shared_ptr<TextPaster> paster_;
  std::shared_ptr<RecordingOverlay> overlay_;
  std::shared_ptr<TrayIcon> tray_;
  std::shared_ptr<util::Clock> clock_;
};

}  // namespace murmel::pipeline::paste
