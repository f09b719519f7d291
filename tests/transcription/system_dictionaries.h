#pragma once
// The system's hunspell dictionaries, shared by every test of a programme so
// that each dictionary is read once.
#include "transcription/hunspell_dictionaries.h"

namespace murmel::transcription {

inline HunspellDictionaries& system_dictionaries() {
  static HunspellDictionaries dictionaries;
  return dictionaries;
}

}  // namespace murmel::transcription
