/*
 * Picks an OpenCC configuration from the selected language, builds a converter from the
 * configuration directory and converts the transcript. Any exception while building or running the
 * converter is logged and turns into no result, so a missing or broken configuration never stops
 * the dictation.
 */
#include "pipeline/chinese_variant.h"

#include <opencc/Exception.hpp>
#include <opencc/SimpleConverter.hpp>

#include <exception>

#include "pipeline/shortcut_actions.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {

std::optional<std::string> fall_back(const char* reason) {
  log::error(kActionsLogTarget, "Failed to initialize OpenCC converter: {}. Falling back to original transcription.",
             reason);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> maybe_convert_chinese_variant(const settings::AppSettings& settings, const std::string& text,
                                                         const std::filesystem::path& config_dir) {
  const std::string& language = settings.selected_language;
  // "zh-Hans" uses tw2sp.json and "zh-Hant" uses s2twp.json; every other language leaves config
  // null.
  const char* config = language == "zh-Hans" ? "tw2sp.json" : language == "zh-Hant" ? "s2twp.json" : nullptr;
  if (!config) {
    log::debug(kActionsLogTarget, "selected_language is not Simplified or Traditional Chinese; skipping translation");
    return std::nullopt;
  }
  log::debug(kActionsLogTarget, "Starting Chinese translation using OpenCC for language: {}", language);

  std::string converted;
  try {
    // Made anew per dictation: conversions are rare and the dictionaries small.
    const opencc::SimpleConverter converter((config_dir / config).string());
    converted = converter.Convert(text);
  } catch (const opencc::Exception& error) {
    return fall_back(error.what());
  } catch (const std::exception& error) {
    return fall_back(error.what());
  }
  log::debug(kActionsLogTarget, "OpenCC translation completed. Input length: {}, Output length: {}", text.size(),
             converted.size());
  // Returned as produced, even when the conversion changed nothing.
  return converted;
}

}  // namespace murmel::pipeline
