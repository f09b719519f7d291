/*
 * Wraps one hunspell dictionary as a SpellChecker. load first makes sure both files hold at least
 * one byte. It then builds the Hunspell object and checks the encoding named by the dictionary. An
 * encoding other than UTF-8 must be known to ICU, or loading fails. is_correct takes UTF-8 words,
 * converts them to that encoding with ICU when it is not UTF-8, and asks hunspell under a mutex.
 * Any word that is invalid, cannot be converted or makes hunspell throw counts as incorrect.
 */
#include "transcription/hunspell_spell_checker.h"

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>

#include "util/quoted_path.h"
#include "util/utf8.h"

namespace murmel::transcription {
namespace {

// Hyphens are dropped and case is folded on a copy, so "UTF-8", "utf8" and "Utf-8" all count as
// UTF-8.
bool is_utf8_name(std::string name) {
  std::erase(name, '-');
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name == "utf8";
}

// Hunspell reports an unreadable file only on stderr and then checks against
// an empty dictionary, so readability is established first.
util::Status check_readable(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return util::fail("cannot read " + util::quoted_path(file));
  char byte = 0;
  // One byte is read because an existing but empty file would also leave hunspell with an empty
  // dictionary.
  if (!in.get(byte)) return util::fail(util::quoted_path(file) + " is empty");
  return {};
}

// `word` in the dictionary's encoding; none when it has no such form.
std::optional<std::string> from_utf8(std::string_view word, const std::string& encoding) {
  // The buffer allows four output bytes per input byte plus four. If the result does not fit, ICU
  // reports an overflow error and the word gets no form.
  std::string out(word.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.c_str(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A character the encoding lacks is an error, not a substitute that could
  // spell some other word.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  char* target = out.data();
  const char* source = word.data();
  if (U_SUCCESS(status))
    ucnv_convertEx(converter, utf8, &target, out.data() + out.size(), &source, word.data() + word.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
  ucnv_close(utf8);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  // target now points just past the last byte written, so this trims the buffer to the converted
  // word.
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace

util::Result<std::unique_ptr<HunspellSpellChecker>> HunspellSpellChecker::load(const std::filesystem::path& aff,
                                                                               const std::filesystem::path& dic) {
  for (const auto* file : {&aff, &dic})
    if (auto readable = check_readable(*file); !readable.ok()) return util::fail(readable.error());
  try {
    auto hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    std::string encoding = hunspell->get_dict_encoding();
    // Opening a converter once here makes an encoding ICU does not know fail the load. Otherwise
    // every later word would fail conversion and be reported as misspelt.
    if (!is_utf8_name(encoding)) {
      UErrorCode status = U_ZERO_ERROR;
      UConverter* converter = ucnv_open(encoding.c_str(), &status);
      ucnv_close(converter);
      if (U_FAILURE(status))
        return util::fail("unknown encoding \"" + encoding + "\" in " + util::quoted_path(aff));
    }
    return std::unique_ptr<HunspellSpellChecker>(new HunspellSpellChecker(std::move(hunspell), std::move(encoding)));
  } catch (const std::exception& e) {
    return util::fail("cannot load " + util::quoted_path(dic) + ": " + e.what());
  }
}

HunspellSpellChecker::HunspellSpellChecker(std::unique_ptr<Hunspell> hunspell, std::string encoding)
    : hunspell_(std::move(hunspell)), encoding_(std::move(encoding)) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

bool HunspellSpellChecker::is_correct(std::string_view word) const {
  // Empty input and invalid UTF-8 are rejected before any conversion is tried.
  if (word.empty() || !util::is_valid_utf8(word)) return false;
  // A UTF-8 dictionary gets the word unchanged; any other encoding gets a converted copy.
  std::optional<std::string> spelled =
      is_utf8_name(encoding_) ? std::optional<std::string>(std::string(word)) : from_utf8(word, encoding_);
  if (!spelled) return false;
  try {
    // Only the hunspell call is serialised; conversion runs outside the lock.
    std::lock_guard lock(mutex_);
    return hunspell_->spell(*spelled);
  } catch (const std::exception&) {
    // Out of memory inside hunspell: the word is not vouched for.
    return false;
  }
}

}  // namespace murmel::transcription
