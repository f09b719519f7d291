/*
 * Finds and loads the system hunspell dictionary for an interface-language setting. The setting is
 * parsed into a language and an optional region using ASCII letters and digits only. That gives an
 * ordered list of file names, which is searched name by name across every folder, with a fallback
 * to any regional dictionary of the language. HunspellDictionaries caches results under a mutex
 * twice over: by the setting string, including a cached absence, and by the dictionary file's
 * canonical path, so that settings sharing a dictionary share one loaded checker.
 */
#include "transcription/hunspell_dictionaries.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "transcription/hunspell_spell_checker.h"
#include "transcription/log_target.h"
#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::transcription {
namespace {

namespace fs = std::filesystem;

// ASCII only: the C character classes would follow the process locale.
bool is_ascii_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool is_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The region a language is dictated in when the setting names none.
std::string_view usual_region(std::string_view language) {
  if (language == "pt") return "BR";
  if (language == "es") return "ES";
  if (language == "en") return "US";
  return {};
}

struct LanguageTag {
  std::string language;  // lower case, two or three letters
  std::string region;    // upper case, two letters or three digits; may be empty
};

// "pt-BR", "pt_BR" and "PT-br" alike; none for "auto" and for values that
// name no language. Letters and digits only, so that a setting can never name
// a file outside the dictionary folders.
std::optional<LanguageTag> parse_language(std::string_view app_language) {
  // Because the loop runs while start is at most the size, it always yields at least one part. An
  // empty setting or a trailing separator yields an empty final part, and "pt-BR" yields "pt" and
  // "BR".
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= app_language.size();) {
    const std::size_t end = std::min(app_language.find_first_of("-_", start), app_language.size());
    parts.push_back(app_language.substr(start, end - start));
    start = end + 1;
  }
  const std::string_view language = parts.front();
  // "auto" has four letters, so it names no language here.
  if (language.size() < 2 || language.size() > 3 || !is_ascii_letters(language)) return std::nullopt;
  LanguageTag tag{ascii_lower(language), {}};
  // The first subtag that is a region; script subtags ("Latn") are passed over.
  for (std::size_t i = 1; i < parts.size() && tag.region.empty(); ++i) {
    const std::string_view part = parts[i];
    // In "zh-Hant-TW" the four-letter "Hant" is passed over and "TW" becomes the region; "es-419"
    // takes the digits "419".
    if ((part.size() == 2 && is_ascii_letters(part)) || (part.size() == 3 && is_ascii_digits(part)))
      tag.region = ascii_upper(part);
  }
  return tag;
}

struct DictionaryFiles {
  fs::path aff;
  fs::path dic;
};

std::optional<DictionaryFiles> files_named(const fs::path& folder, const std::string& name) {
  std::error_code error;
  DictionaryFiles files{folder / (name + ".aff"), folder / (name + ".dic")};
  // The error_code overloads make an unreadable folder count as a missing file instead of
  // throwing. Both files must be regular files, and a symbolic link to one counts as the file.
  if (fs::is_regular_file(files.aff, error) && fs::is_regular_file(files.dic, error)) return files;
  return std::nullopt;
}

// Any regional dictionary of the language ("de" finds "de_AT" when that is
// all there is), in name order so the choice does not depend on the folder.
std::optional<DictionaryFiles> any_region_of(const fs::path& folder, std::string_view language) {
  std::error_code error;
  std::vector<std::string> names;
  // Iteration stops at the first error, so a missing or unreadable folder contributes no names.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    const std::string stem = file.stem().string();
    // For "de" this takes "de_AT" but not "den_DK", whose third character is not '_', nor a bare
    // "de_", which is too short.
    if (file.extension() == ".dic" && stem.size() > language.size() + 1 && stem.starts_with(language) &&
        stem[language.size()] == '_')
      names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    if (auto files = files_named(folder, name)) return files;
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> default_dictionary_folders() { return {"/usr/share/hunspell"}; }

std::vector<std::string> dictionary_names_for_language(std::string_view app_language) {
  const auto tag = parse_language(app_language);
  if (!tag) return {};
  std::vector<std::string> names;
  // Drops a name already listed, keeping the position it first had.
  auto add = [&names](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  if (!tag->region.empty()) add(tag->language + "_" + tag->region);
  add(tag->language);
  // "en-GB" gives en_GB, en, en_US. "pt-BR" gives pt_BR and pt, since the usual pt_BR is already
  // listed. "de" gives only de.
  if (const auto region = usual_region(tag->language); !region.empty()) add(tag->language + "_" + std::string(region));
  return names;
}

HunspellDictionaries::HunspellDictionaries(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

std::shared_ptr<const SpellChecker> HunspellDictionaries::for_language(std::string_view app_language) {
  // The mutex is held through any load, so concurrent first requests wait and a dictionary is
  // never loaded twice at once.
  std::lock_guard lock(mutex_);
  if (auto it = by_language_.find(app_language); it != by_language_.end()) return it->second;
  // The raw setting is the key, so "pt-BR" and "pt_BR" are separate entries that can still share
  // one checker through by_file_.
  const std::string language(app_language);
  auto checker = find_and_load(language);
  // A null result is stored as well, so a missing dictionary is searched for and logged once per
  // setting.
  by_language_.emplace(language, checker);
  return checker;
}

std::shared_ptr<const SpellChecker> HunspellDictionaries::find_and_load(const std::string& app_language) {
  const std::vector<std::string> names = dictionary_names_for_language(app_language);
  std::optional<DictionaryFiles> files;
  // Names are the outer loop: the best name is looked for in every folder before the next name is
  // tried, and the first hit stops further lookups.
  for (const auto& name : names)
    for (const auto& folder : folders_)
      if (!files) files = files_named(folder, name);
  // Only when no listed name exists anywhere is any region of the language accepted, with earlier
  // folders taking precedence.
  if (const auto tag = parse_language(app_language))
    for (const auto& folder : folders_)
      if (!files) files = any_region_of(folder, tag->language);
  if (!files) {
    log::info(kLogTarget, "No spelling dictionary for language '{}': custom words are corrected without a spelling check",
              app_language);
    return nullptr;
  }
  std::error_code error;
  // The canonical path makes two folders or links reaching the same file count as one dictionary.
  // If resolving the path fails, the plain path serves as its identity.
  fs::path identity = fs::weakly_canonical(files->dic, error);
  if (error) identity = files->dic;
  if (auto it = by_file_.find(identity); it != by_file_.end()) return it->second;
  auto loaded = HunspellSpellChecker::load(files->aff, files->dic);
  // A failed load is not put in by_file_, so another setting that leads to the same file tries it
  // again.
  if (!loaded.ok()) {
    log::info(kLogTarget, "Spelling dictionary for language '{}' not usable ({}): custom words are corrected without a "
                          "spelling check",
              app_language, loaded.error());
    return nullptr;
  }
  log::debug(kLogTarget, "Spelling dictionary {} loaded for language '{}'", util::quoted_path(files->dic),
             app_language);
  std::shared_ptr<const SpellChecker> checker = std::move(loaded).value();
  by_file_.emplace(std::move(identity), checker);
  return checker;
}

}  // namespace murmel::transcription
