/*
 * Drives the overlay window: a show counts itself under a lock and makes the window visible, and a
 * hide emits the page's fade event and starts a thread that hides the window after kHideDelay only
 * if no show came since. The position is recomputed on each show from the simulator's cursor and
 * the placement functions. Pending hide threads live in a list that each new hide prunes and the
 * destructor stops and joins.
 */
#include "pipeline/overlay/overlay_signals.h"

#include "pipeline/overlay/overlay_placement.h"
#include "pipeline/paste/input_simulator_state.h"
#include "settings/settings_store.h"

namespace murmel::pipeline::overlay {

OverlaySignals::OverlaySignals(Deps deps) : deps_(std::move(deps)) {}

OverlaySignals::~OverlaySignals() {
  // The list is swapped out under the lock and cleared outside it, so the joins never run with
  // hides_mutex_ held; a stopped thread's sleep ends early and it does not hide.
  std::list<PendingHide> hides;
  {
    std::lock_guard lock(hides_mutex_);
    hides.swap(hides_);
  }
  hides.clear();  // each jthread is asked to stop and joined
}

std::optional<platform::MonitorInfo> OverlaySignals::get_monitor_with_cursor() const {
  std::optional<platform::CursorPosition> cursor;
  if (deps_.state) {
    if (auto simulator = deps_.state->try_get<paste::InputSimulatorState>()) {
      // The cursor is read under the simulator's lock so it cannot interleave with a paste's keys;
      // a failed read leaves no cursor, which falls back to the primary monitor.
      std::lock_guard lock(simulator->mutex);
      auto position = simulator->simulator->cursor_position();
      if (position.ok()) cursor = *position;
    }
  }
  return monitor_for_cursor(cursor, *deps_.monitors);
}

std::optional<std::pair<double, double>> OverlaySignals::calculate_overlay_position() const {
  auto monitor = get_monitor_with_cursor();
  // With no matching and no primary monitor there is no position, and update_overlay_position
  // leaves the window where it was.
  if (!monitor) return std::nullopt;
  return overlay_position_on(*monitor, settings::get_settings(*deps_.settings).overlay_position);
}

void OverlaySignals::update_overlay_position() {
  auto window = deps_.windows->find(kOverlayWindowLabel);
  if (!window) return;
  auto position = calculate_overlay_position();
  if (!position) return;
  (void)window->set_position(position->first, position->second);
}

void OverlaySignals::show_recording_overlay(std::string_view state) {
  // With None the window is neither moved nor shown and the counter stays the same, so a pending
  // hide still hides it.
  if (settings::get_settings(*deps_.settings).overlay_position == settings::OverlayPosition::None) return;
  update_overlay_position();
  auto window = deps_.windows->find(kOverlayWindowLabel);
  if (!window) return;
  {
    std::lock_guard lock(visibility_mutex_);
    // Counting and showing under the same lock the hide thread takes means a delayed hide runs
    // either wholly before this show or after it, when it sees the new count and does nothing.
    ++shows_;
    (void)window->show();
  }
  // Above everything again on every show, without taking the focus.
  (void)deps_.main_loop->post([window] { (void)window->keep_above_without_focus(); });
  (void)deps_.events->emit("show-overlay", platform::EventPayload(std::string(state)));
}

void OverlaySignals::hide_recording_overlay() {
  auto window = deps_.windows->find(kOverlayWindowLabel);
  if (!window) return;
  (void)deps_.events->emit("hide-overlay", platform::EventPayload(nullptr));
  // The count is taken after the event is sent; any show after this point cancels this hide.
  std::uint64_t shows_at_request;
  {
    std::lock_guard lock(visibility_mutex_);
    shows_at_request = shows_;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(hides_mutex_);
  // Finished entries are dropped here; their threads have ended, so destroying them joins at once.
  hides_.remove_if([](const PendingHide& h) { return h.done->load(); });
  // The thread captures this, which is sound only because the destructor stops and joins every
  // entry; done is set last, whether or not the window was hidden.
  hides_.push_back(PendingHide{done, std::jthread([this, window, shows_at_request, done](std::stop_token stop) {
                                 if (deps_.clock->sleep_for(kHideDelay, stop)) {
                                   std::lock_guard visibility(visibility_mutex_);
                                   if (shows_ == shows_at_request) (void)window->hide();
                                 }
                                 done->store(true);
                               })});
}

}  // namespace murmel::pipeline::overlay
