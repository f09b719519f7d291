// Correction of a 300-word dictation against the 34 default custom words.
// Goal: under 2 ms per transcript.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "settings/app_settings.h"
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

void BM_CorrectTranscript300Words(benchmark::State& state) {
  murmel::transcription::TextCorrectionOptions options;
  options.custom_words = murmel::settings::default_custom_words();
  options.app_language = "pt-BR";
  const std::string raw = clinical_transcript(300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(murmel::transcription::correct_transcript(raw, options));
  }
  state.SetLabel("goal < 2 ms per transcript");
}
BENCHMARK(BM_CorrectTranscript300Words)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
