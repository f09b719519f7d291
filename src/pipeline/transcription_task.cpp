/*
 * Does the work after a recording stops, on the task runtime. It stops the recorder, transcribes,
 * applies the configured Chinese variant conversion and spawns the history task. It then hands the
 * final text to PasteService. Each early exit resets tray and overlay to idle. The FinishGuard's
 * destruction tells the coordinator that processing has ended. A PasteCompletion links the paste
 * and the history task, so the recording's copy to the clipboard waits for the text paste to
 * finish.
 */
#include "pipeline/transcription_task.h"

#include <exception>

#include "audio/manager/audio_recording_manager.h"
#include "audio/manager/duration_text.h"
#include "history/history_manager.h"
#include "pipeline/chinese_variant.h"
#include "pipeline/paste/audio_paster.h"
#include "pipeline/paste_completion.h"
#include "pipeline/paste_service.h"
#include "pipeline/shortcut_actions.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/ui_signals.h"
#include "platform/main_loop.h"
#include "platform/task_runtime.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "transcription/unicode_text.h"
#include "util/log.h"
#include "util/quoted_path.h"
#include "util/scope_guard.h"

namespace murmel::pipeline {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string since(SteadyClock::time_point start) { return audio::duration_text(SteadyClock::now() - start); }

void run_task(platform::AppState& app, TranscriptionTaskInputs& inputs) {
  log::debug(kActionsLogTarget, "Starting async transcription task for binding: {}", inputs.binding_id);

  const auto stop_time = SteadyClock::now();
  // With no samples, nothing is transcribed or saved.
  auto samples = inputs.recorder->stop_recording(inputs.binding_id);
  if (!samples) {
    log::debug(kActionsLogTarget, "No samples retrieved from recording stop");
    reset_to_idle_look(app);
    return;
  }
  log::debug(kActionsLogTarget, "Recording stopped and samples retrieved in {}, sample count: {}", since(stop_time),
             samples->size());

  const auto transcription_time = SteadyClock::now();
  // A copy is kept for history because the samples themselves are moved into the transcriber.
  std::vector<float> history_samples = *samples;
  auto transcribed = inputs.transcriber->transcribe(std::move(*samples));
  if (!transcribed) {
    log::debug(kActionsLogTarget, "Global Shortcut Transcription error: {}", transcribed.error());
    reset_to_idle_look(app);
    return;
  }
  std::string text = std::move(transcribed).value();
  // Patient text: its length only, the text itself at trace.
  const auto took = since(transcription_time);
  log::debug(kActionsLogTarget, "Transcription completed in {}: {} characters", took,
             transcription::to_code_points(text).size());
  log::trace(kActionsLogTarget, "Transcription completed in {}: '{}'", took, text);
  // An empty transcription is neither saved to history nor pasted.
  if (text.empty()) {
    reset_to_idle_look(app);
    return;
  }

  const auto settings = settings::get_settings(*app.require<platform::Store>());
  std::string final_text = text;
  // When a conversion happens, the pasted text is the converted one. History receives both the raw
  // text and the conversion.
  auto converted = maybe_convert_chinese_variant(settings, text);
  if (converted) final_text = *converted;

  // The history task copies the recording to the clipboard only after this
  // dictation's paste has finished (the paste restores the clipboard).
  std::shared_ptr<PasteCompletion> completion;
  // The completion exists only when text will be pasted. Without it the history task copies at
  // once.
  if (settings.paste_text_to_active_window) completion = std::make_shared<PasteCompletion>();
  // The guard finishes the completion on every exit except a delivered paste, including a throw or
  // a refused delivery. The history task then never waits on a paste that will not run. Once
  // delivery succeeds it is dismissed, and the paste's own callback finishes the completion
  // instead.
  util::ScopeGuard no_paste([completion] {
    if (completion) completion->finish();
  });
  // The history task is spawned before the paste and runs alongside it. It is spawned even when
  // the paste is off.
  app.require<platform::TaskRuntime>()->spawn(
      [&app, history = HistoryTaskInputs{inputs.history, std::move(history_samples), std::move(text),
                                         std::move(converted), settings.copy_audio_to_clipboard,
                                         settings.paste_audio_to_active_window, completion}]() mutable {
        post_transcription_history_task(app, std::move(history));
      });

  if (!settings.paste_text_to_active_window) {
    log::debug(kActionsLogTarget, "Text paste disabled by setting");
    reset_to_idle_look(app);
    return;
  }
  // `completion` is non-null here because this line is reached only with text paste enabled.
  auto delivered = app.require<PasteService>()->paste(std::move(final_text), SteadyClock::now(),
                                                      [completion] { completion->finish(); });
  if (delivered) {
    no_paste.dismiss();
  } else {
    // A refused delivery never calls on_finished, so this task resets the look itself, and
    // no_paste finishes the completion.
    log::error(kActionsLogTarget, "Failed to run paste on main thread: {}", delivered.error());
    reset_to_idle_look(app);
  }
}

}  // namespace

// Nothing is posted when no coordinator is registered.
FinishGuard::~FinishGuard() {
  if (auto coordinator = app_.try_get<TranscriptionCoordinator>()) coordinator->notify_processing_finished();
}

// A missing managed state aborts the process. Any other exception is logged and the look reset to
// idle.
void transcription_task(platform::AppState& app, TranscriptionTaskInputs inputs, std::shared_ptr<FinishGuard> guard) {
  try {
    run_task(app, inputs);
  } catch (const platform::StateNotManaged& error) {
    platform::abort_on_missing_state(error);  // a programming error: nothing sensible goes on
  } catch (const std::exception& error) {
    // The overlay would otherwise show "transcribing" for good.
    log::error(kActionsLogTarget, "Transcription task failed: {}", error.what());
    reset_to_idle_look(app);
  } catch (...) {
    log::error(kActionsLogTarget, "Transcription task failed: exception of unknown type");
    reset_to_idle_look(app);
  }
  // Releasing the guard after the catch blocks makes ProcessingFinished come after any idle reset
  // of a failure.
  guard.reset();  // ProcessingFinished
}

void post_transcription_history_task(platform::AppState& app, HistoryTaskInputs inputs) {
  auto saved = inputs.history->save_transcription(std::move(inputs.samples), std::move(inputs.transcription_text),
                                                  std::move(inputs.converted_text), std::nullopt);
  // When saving fails, nothing is copied or pasted.
  if (!saved) {
    log::error(kActionsLogTarget, "Failed to save transcription to history: {}", saved.error());
    return;
  }
  if (!inputs.copy_audio_to_clipboard) return;

  // saved.value() names the file inside recordings_dir. A sibling with the same stem and an .m4a
  // extension is preferred. Example: "x.wav" gives "x.m4a" if that exists, otherwise "x.wav"
  // itself. If neither exists, the function returns without a word. An error while checking counts
  // as absent.
  const auto wav_path = inputs.history->recordings_dir() / saved.value();
  auto m4a_path = wav_path;
  m4a_path.replace_extension("m4a");
  std::error_code ignored;
  const auto& chosen = std::filesystem::exists(m4a_path, ignored) ? m4a_path : wav_path;
  if (!std::filesystem::exists(chosen, ignored)) return;

  // The text paste saves and restores the clipboard: copying before it ends
  // would be undone by the restore.
  if (inputs.paste && !inputs.paste->wait_for(kPasteWaitLimit)) {
    log::warn(kActionsLogTarget, "Paste did not finish within {}s; copying the recording anyway",
              kPasteWaitLimit.count());
  }
  auto copied = inputs.history->exporter().copy_file_to_clipboard(chosen);
  if (!copied) {
    log::error(kActionsLogTarget, "Failed to copy audio to clipboard: {}", copied.error());
    return;
  }
  log::info(kActionsLogTarget, "Audio file copied to clipboard: {}", util::quoted_path(chosen));

  // Pasting the audio happens only after a successful copy. The job runs on the main loop with the
  // store and the clock moved into it.
  if (!inputs.paste_audio_to_active_window) return;
  // A job the main loop refuses (it has ended) is dropped without a word.
  (void)platform::require_or_abort<platform::MainLoop>(app)->post(
      [&app, store = platform::require_or_abort<platform::Store>(app), clock = std::move(inputs.clock)] {
        paste::auto_paste_audio(app, *store, *clock);
      });
}

}  // namespace murmel::pipeline
