/*
 * Serialises dictation control events onto one thread. The public send methods wrap their
 * arguments into commands and post them to a channel. The thread owns a CoordinatorLoop and
 * handles the commands one at a time in arrival order. After each command it copies the loop's
 * stage and counts ProcessingFinished under stage_mutex_, so other threads can read both. shutdown
 * closes the channel and joins the thread. A throw from the loop closes the channel too, so any
 * later post only logs a warning.
 */
#include "pipeline/transcription_coordinator.h"

#include <exception>
#include <typeinfo>

#include "pipeline/coordinator_loop.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {

// The line names the kind of failure only: its own message may hold anything.
std::string failure_description(std::exception_ptr failure) {
  // Rethrowing is the only way to inspect an exception_ptr. Only the dynamic type name is kept,
  // never what().
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return "exception of type " + platform::AppState::type_name(typeid(error));
  } catch (...) {
    return "exception of unknown type";
  }
}

}  // namespace

TranscriptionCoordinator::TranscriptionCoordinator(platform::AppState& app, std::shared_ptr<util::Clock> clock)
    : app_(app), clock_(std::move(clock)), channel_(util::make_channel<CoordinatorCommand>()) {
  // The thread is started in the body, after every member is initialised, so run never sees a
  // half-built object.
  thread_ = std::jthread([this] { run(); });
}

TranscriptionCoordinator::~TranscriptionCoordinator() { shutdown(); }

// The mutex serialises concurrent shutdown calls: the first one joins, and later ones find the
// thread no longer joinable.
void TranscriptionCoordinator::shutdown() {
  std::lock_guard lock(shutdown_mutex_);
  channel_->close();
  if (thread_.joinable()) thread_.join();
}

void TranscriptionCoordinator::send_input(std::string_view binding_id, std::string_view hotkey_string,
                                          bool is_pressed, bool push_to_talk) {
  post(CoordinatorInput{std::string(binding_id), std::string(hotkey_string), is_pressed, push_to_talk});
}

void TranscriptionCoordinator::notify_processing_finished() { post(CoordinatorProcessingFinished{}); }

void TranscriptionCoordinator::send_cancel(bool recording_was_active) {
  post(CoordinatorCancel{recording_was_active});
}

CoordinatorStage TranscriptionCoordinator::stage() const {
  std::lock_guard lock(stage_mutex_);
  return stage_;
}

std::uint64_t TranscriptionCoordinator::finished_count() const {
  std::lock_guard lock(stage_mutex_);
  return finished_count_;
}

// send fails once the channel is closed, by shutdown or by a crash in run. The command is then
// dropped.
void TranscriptionCoordinator::post(CoordinatorCommand command) {
  if (!channel_->send(std::move(command))) {
    log::warn(kCoordinatorLogTarget, "Transcription coordinator channel closed");
  }
}

// The loop is created on the coordinator thread and lives only as long as run. recv keeps yielding
// queued commands after close and returns empty once the queue is drained.
void TranscriptionCoordinator::run() {
  CoordinatorLoop loop(app_, clock_);
  try {
    while (auto command = channel_->recv()) {
      loop.handle(*command);
      std::lock_guard lock(stage_mutex_);
      stage_ = loop.stage();
      // The bool adds 1 for a ProcessingFinished command and 0 for any other.
      finished_count_ += std::holds_alternative<CoordinatorProcessingFinished>(*command);
    }
    log::debug(kCoordinatorLogTarget, "Transcription coordinator exited");
  } catch (...) {
    // The receiving side goes with the thread: later sends are refused.
    channel_->close();
    log::error(kCoordinatorLogTarget, "Transcription coordinator panicked: {}",
               failure_description(std::current_exception()));
  }
}

}  // namespace murmel::pipeline
