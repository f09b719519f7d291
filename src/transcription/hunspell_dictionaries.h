#pragma once
// SpellCheckers over the hunspell dictionaries of the system: the dictionary
// of an interface language is found by name, loaded on its first use and kept
// for every later dictation.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/spell_checker.h"

namespace murmel::transcription {

// Where Debian installs hunspell dictionaries.
std::vector<std::filesystem::path> default_dictionary_folders();

// Dictionary names (file names without ".aff"/".dic") that serve
// `app_language`, best first: the language's own region ("pt-BR" gives
// "pt_BR"), the bare language, then the usual region of the language. Empty
// for "auto" and for values that name no language.
std::vector<std::string> dictionary_names_for_language(std::string_view app_language);

class HunspellDictionaries final : public SpellCheckers {
 public:
  explicit HunspellDictionaries(std::vector<std::filesystem::path> folders = default_dictionary_folders());

  // A language without a dictionary, or whose dictionary cannot be read, is
  // logged once at info level and answered with none from then on.
  std::shared_ptr<const SpellChecker> for_language(std::string_view app_language) override;

 private:
  std::shared_ptr<const SpellChecker> find_and_load(const std::string& app_language);

  const std::vector<std::filesystem::path> folders_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const SpellChecker>, std::less<>> by_language_;
  std::map<std::filesystem::path, std::shared_ptr<const SpellChecker>> by_file_;  // one load per dictionary
};

}  // namespace murmel::transcription
