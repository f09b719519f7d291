#pragma once
// TranscriptionCoordinator: serialises every control event of a dictation
// (shortcut presses and releases, cancellation, the end of a transcription)
// onto one thread, which keeps the stage and calls the actions' start and
// stop. It is the sending side; posting never blocks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "pipeline/coordinator_command.h"
#include "platform/app_state.h"
#include "util/channel.h"
#include "util/clock.h"

namespace murmel::pipeline {

inline constexpr std::string_view kCoordinatorLogTarget = "murmel_lib::transcription_coordinator";

class TranscriptionCoordinator {
 public:
  // Starts the coordinator thread. `app` is the application handle the
  // actions receive; it must stay alive until `shutdown` has returned, so
  // the shell calls `shutdown` before tearing the app state down. The
  // debounce reads `clock`.
  explicit TranscriptionCoordinator(platform::AppState& app,
                                    std::shared_ptr<util::Clock> clock = util::system_clock());
  // shutdown().
  ~TranscriptionCoordinator();
  TranscriptionCoordinator(const TranscriptionCoordinator&) = delete;
  TranscriptionCoordinator& operator=(const TranscriptionCoordinator&) = delete;

  // Post a message; when the thread has ended, the message is dropped with
  // the warning "Transcription coordinator channel closed". Any thread.
  void send_input(std::string_view binding_id, std::string_view hotkey_string, bool is_pressed,
                  bool push_to_talk);
  void notify_processing_finished();
  void send_cancel(bool recording_was_active);

  // The stage as the thread last left it (for the shell and tests).
  CoordinatorStage stage() const;
  // How many ProcessingFinished messages the thread has handled.
  std::uint64_t finished_count() const;

  // Closes the channel, lets the thread handle what was queued and joins it
  // ("Transcription coordinator exited"). Idempotent; not from the
  // coordinator thread itself.
  void shutdown();

 private:
  void post(CoordinatorCommand command);
  void run();

  platform::AppState& app_;
  std::shared_ptr<util::Clock> clock_;
  util::ChannelPtr<CoordinatorCommand> channel_;
  mutable std::mutex stage_mutex_;
  CoordinatorStage stage_;
  std::uint64_t finished_count_ = 0;
  std::mutex shutdown_mutex_;
  std::jthread thread_;
};

}  // namespace murmel::pipeline
