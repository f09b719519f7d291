// TranscriptionManager::transcribe: samples of one recording to final text.
#include <algorithm>
#include <exception>

#include "transcription/log_target.h"
#include "transcription/text_correction.h"
#include "transcription/transcription_manager.h"
#include "transcription/unicode_text.h"
#include "util/log.h"

namespace murmel::transcription {
namespace {

struct EngineRun {
  std::optional<util::Result<std::string>> result;  // none: the engine broke down
  std::string failure;                              // what it broke down with
};

// Runs the engine so that an exception out of it (the engine broke, as
// opposed to reporting an error) is caught and described.
EngineRun run_engine(SpeechEngine& engine, std::span<const float> samples) {
  EngineRun run;
  try {
    run.result = engine.transcribe(samples);
  } catch (const std::exception& e) {
    run.failure = e.what();
  } catch (const char* text) {
    run.failure = text ? text : "unknown panic";
  } catch (const std::string& text) {
    run.failure = text;
  } catch (...) {
    run.failure = "unknown panic";
  }
  return run;
}

}  // namespace

util::Result<std::string> TranscriptionManager::transcribe(std::vector<float> samples) {
  try {
    return transcribe_unguarded(std::move(samples));
  } catch (const std::exception& e) {
    return util::fail(e.what());
  }
}

util::Result<std::string> TranscriptionManager::transcribe_unguarded(std::vector<float> samples) {
  touch();
  const auto start = clock_->now();
  log::debug(kLogTarget, "Audio vector length: {}", samples.size());
  if (samples.empty()) {
    log::debug(kLogTarget, "Empty audio vector");
    maybe_unload_immediately("empty audio");
    return std::string();
  }

  {
    // Lock order: the loading flag, then the engine slot.
    std::unique_lock loading(loading_->mutex);
    loading_->loading_condvar.wait(loading, [this] { return !loading_->is_loading; });
    if (!lock_engine().has_engine()) return util::fail("Model is not loaded for transcription.");
  }

  const settings::AppSettings settings = read_settings();
  if (settings.selected_language != "auto") {
    if (const auto entry = catalog_->get_model_info(settings.selected_model)) {
      const auto& languages = entry->supported_languages;
      if (std::find(languages.begin(), languages.end(), settings.selected_language) == languages.end())
        log::warn(kLogTarget, "Language '{}' not supported by current model, falling back to auto-detect",
                  settings.selected_language);
    }
  }

  // Taken out of the slot, so that status queries, unloads and the idle
  // watcher never wait for a running engine.
  std::unique_ptr<SpeechEngine> engine;
  std::uint64_t generation = 0;
  {
    auto slot = lock_engine();
    engine = std::move(slot->engine);
    generation = slot->generation;
  }
  if (!engine) return util::fail("Model failed to load after auto-load attempt. Please check your model settings.");

  EngineRun run = run_engine(*engine, samples);

  if (!run.result) {
    log::error(kLogTarget, "Transcription engine panicked: {}. Model has been unloaded.", run.failure);
    bool was_current = false;
    {
      auto slot = lock_engine();
      // A load or unload that came meanwhile has already replaced this model.
      was_current = slot->generation == generation;
      if (was_current) ++slot->generation;
    }
    if (was_current) {
      {
        std::lock_guard lock(current_model_mutex_);
        current_model_id_.reset();
      }
      (void)emit_model_state(
          models::ModelStateEvent{"unloaded", std::nullopt, std::nullopt, "Engine panicked: " + run.failure});
    }
    engine.reset();
    return util::fail("Transcription engine panicked: " + run.failure +
                      ". The model has been unloaded and will reload on next attempt.");
  }

  {
    auto slot = lock_engine();
    // Put back only when the model was neither switched nor unloaded meanwhile;
    // otherwise the engine that produced this transcript is dropped below.
    if (slot->generation == generation && !slot->engine) slot->engine = std::move(engine);
  }
  engine.reset();

  if (!run.result->ok()) return util::fail("Parakeet transcription failed: " + run.result->error());

  TextCorrectionOptions options;
  options.custom_words = settings.custom_words;
  options.word_correction_threshold = settings.word_correction_threshold;
  options.custom_filler_words = settings.custom_filler_words;
  options.app_language = settings.app_language;
  if (spell_checkers_ && !options.custom_words.empty())
    options.spell_checker = spell_checkers_->for_language(settings.app_language);
  std::string text = correct_transcript(run.result->value(), options);

  log::info(kLogTarget, "Transcription completed in {}ms{}", elapsed_ms(start),
            settings.translate_to_english ? " (translated)" : "");
  if (text.empty()) {
    log::info(kLogTarget, "Transcription result is empty");
  } else {
    // Patient text: only its length at info, the words themselves at trace.
    log::info(kLogTarget, "Transcription result: {} characters", to_code_points(text).size());
    log::trace(kLogTarget, "Transcription text: {}", text);
  }
  maybe_unload_immediately("transcription");
  return text;
}

}  // namespace murmel::transcription
