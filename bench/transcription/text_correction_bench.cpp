// Correction of a 300-word dictation against the 34 default custom words.
// Goal: under 2 ms per transcript, with the spelling dictionary loaded.
// Quality: the share of the words of Debian's Brazilian Portuguese word list
// (package wbrazilian) that are replaced when each is dictated alone; goal
// under 0.05 %. The whole list is run, once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "transcription/custom_words.h"
#include "transcription/hunspell_dictionaries.h"
#include "transcription/text_correction.h"

namespace {

std::string clinical_transcript(std::size_t words) {
  // A realistic mix: plain Portuguese, near-misses of custom words, split
  // terms, fillers and a stutter.
  static const std::vector<std::string> phrase = {
      "Paciente", "de",          "quarenta",   "e",        "dois",      "anos,",  "hmm,",       "refere",
      "dor",      "abdominal",   "há",         "três",     "dias.",     "Fez",    "ultra",      "sonografia",
      "e",        "hemograma",   "sem",        "alterações", "no",      "pré",    "operatorio", "imediato",
      "de",       "rinoplastia", "eletro",     "cardiograma", "normal", "e",      "e",          "e",
      "prescrito", "anti",       "inflamatorio", "e",      "analgesico", "conforme", "prontuario", "ahm",
      "tomografia", "de",        "abdome",     "solicitada."};
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) text += ' ';
    text += phrase[i % phrase.size()];
  }
  return text;
}

murmel::transcription::HunspellDictionaries& dictionaries() {
  static murmel::transcription::HunspellDictionaries loaded;
  return loaded;
}

// Argument 1: with the spelling dictionary of pt-BR (loaded before timing).
void BM_CorrectTranscript300Words(benchmark::State& state) {
  murmel::transcription::TextCorrectionOptions options;
  options.custom_words = murmel::settings::default_custom_words();
  options.app_language = "pt-BR";
  if (state.range(0)) {
    options.spell_checker = dictionaries().for_language(options.app_language);
    if (!options.spell_checker) {
      state.SkipWithError("no pt-BR spelling dictionary (hunspell-pt-br)");
      return;
    }
  }
  const std::string raw = clinical_transcript(300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(murmel::transcription::correct_transcript(raw, options));
  }
  state.SetLabel(state.range(0) ? "with dictionary; goal < 2 ms per transcript" : "without dictionary");
}
BENCHMARK(BM_CorrectTranscript300Words)->ArgName("dictionary")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Argument 1: with the spelling dictionary. Counters: the words of the list,
// how many come out as another word, and that share in percent.
void BM_WordListReplacedWhenDictatedAlone(benchmark::State& state) {
  std::ifstream list("/usr/share/dict/brazilian");
  std::vector<std::string> words;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) words.push_back(line);
  if (words.empty()) {
    state.SkipWithError("no word list at /usr/share/dict/brazilian (wbrazilian)");
    return;
  }
  const auto checker = state.range(0) ? dictionaries().for_language("pt-BR") : nullptr;
  if (state.range(0) && !checker) {
    state.SkipWithError("no pt-BR spelling dictionary (hunspell-pt-br)");
    return;
  }
  const auto& custom_words = murmel::settings::default_custom_words();
  std::size_t replaced = 0;
  for (auto _ : state) {
    replaced = 0;
    for (const auto& word : words)
      replaced += murmel::transcription::apply_custom_words(word, custom_words, 0.18, checker.get()) != word;
  }
  state.counters["words"] = static_cast<double>(words.size());
  state.counters["replaced"] = static_cast<double>(replaced);
  state.counters["replaced_pct"] = 100.0 * static_cast<double>(replaced) / static_cast<double>(words.size());
  state.SetLabel(state.range(0) ? "with dictionary; goal < 0.05 %" : "without dictionary");
}
BENCHMARK(BM_WordListReplacedWhenDictatedAlone)
    ->ArgName("dictionary")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
