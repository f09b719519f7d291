#pragma once
// OverlaySignals: the native side of the "recording_overlay" window. Shows
// it with a state text ("show-overlay" to every window), hides it 300 ms
// after "hide-overlay" so the page can fade out, and places it on the
// monitor under the cursor. Every failure is ignored: the dictation goes on.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "pipeline/recording_overlay.h"
#include "platform/app_state.h"
#include "platform/events.h"
#include "platform/main_loop.h"
#include "platform/monitors.h"
#include "platform/overlay_window.h"
#include "platform/store.h"
#include "util/clock.h"

namespace murmel::pipeline::overlay {

inline constexpr std::string_view kOverlayWindowLabel = "recording_overlay";
inline constexpr std::chrono::milliseconds kHideDelay{300};

class OverlaySignals final : public RecordingOverlay {
 public:
  struct Deps {
    const platform::AppState* state = nullptr;  // not owned; the input simulator's cursor
    std::shared_ptr<platform::Store> settings;
    std::shared_ptr<platform::OverlayWindowLookup> windows;
    std::shared_ptr<platform::Monitors> monitors;
    std::shared_ptr<platform::Events> events;
    std::shared_ptr<platform::MainLoop> main_loop;
    std::shared_ptr<util::Clock> clock = util::system_clock();
  };
  explicit OverlaySignals(Deps deps);
  // Stops the pending hides (they do not hide) and joins them.
  ~OverlaySignals() override;
  OverlaySignals(const OverlaySignals&) = delete;
  OverlaySignals& operator=(const OverlaySignals&) = delete;

  void show_recording_overlay(std::string_view state) override;
  // A hide still waiting when the overlay is shown again does not hide it.
  void hide_recording_overlay() override;
  void update_overlay_position();
  std::optional<std::pair<double, double>> calculate_overlay_position() const;
  std::optional<platform::MonitorInfo> get_monitor_with_cursor() const;

 private:
  Deps deps_;
  // Shows so far; a hide hides only when none came after its request.
  std::mutex visibility_mutex_;
  std::uint64_t shows_ = 0;

  struct PendingHide {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex hides_mutex_;
  std::list<PendingHide> hides_;
};

}  // namespace murmel::pipeline::overlay
