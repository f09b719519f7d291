#pragma once
// SpellChecker over one hunspell dictionary (an .aff and a .dic file).
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "transcription/spell_checker.h"
#include "util/result.h"

class Hunspell;

namespace murmel::transcription {

class HunspellSpellChecker final : public SpellChecker {
 public:
  // Reads both files; a dictionary that cannot be read is an error, never an
  // empty checker that rejects every word.
  static util::Result<std::unique_ptr<HunspellSpellChecker>> load(const std::filesystem::path& aff,
                                                                  const std::filesystem::path& dic);
  ~HunspellSpellChecker() override;

  bool is_correct(std::string_view word) const override;

 private:
  HunspellSpellChecker(std::unique_ptr<Hunspell> hunspell, std::string encoding);

  // Hunspell keeps scratch state while it checks a word, so calls are serialised.
  mutable std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;
  std::string encoding_;  // of the dictionary; words are converted to it from UTF-8
};

}  // namespace murmel::transcription
