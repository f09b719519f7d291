// Custom-word correction with the spell checker of the dictation language: a
// correctly spelled word is left as the clinician said it, while the
// recogniser's misspellings of the custom words are still repaired.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "transcription/custom_words.h"
#include "system_dictionaries.h"
#include "transcription/hunspell_dictionaries.h"
#include "transcription/text_correction.h"
#include "transcription/unicode_text.h"
#include "util/log.h"

namespace murmel::transcription {
namespace {

const std::vector<std::string>& kDefaultWords = settings::default_custom_words();

std::string corrected(std::string_view spoken, const std::string& app_language) {
  TextCorrectionOptions options;
  options.custom_words = kDefaultWords;
  options.app_language = app_language;
  options.spell_checker = system_dictionaries().for_language(app_language);
  return correct_transcript(spoken, options);
}

// Every sentence here was corrupted by the correction without a spell checker.
TEST(SpellingGuard, OrdinaryClinicalTextComesOutAsDictated) {
  for (const char* sentence : {"foram prescritos antipiréticos", "histórico familiar de diabetes",
                               "exames analisados sem alterações", "prescrevo dipirona", "sem intercorrências",
                               "retorno em quinze dias com os exames",
                               "Paciente trazido ao pronto socorro pela família.",
                               "Comorbidades: hipertensão e dislipidemia.", "Prescritas analgesia e hidratação venosa.",
                               "Mantém anestesiado, hemodinamicamente estável.",
                               "Solicito tomografias e ressonâncias prévias.",
                               "Diagnósticos diferenciais discutidos com a equipe.", "Internado para analgesia.",
                               "Antecedentes: histerectomia, diagnosticado com hipertensão.",
                               "Infiltração com anestésico local, prescrevemos repouso."})
    EXPECT_EQ(corrected(sentence, "pt-BR"), sentence);
}

// Misspellings the recogniser makes of the custom words, and words that
// differ from one only in accents or case, are still corrected; spans of
// correctly spelled words still join when they spell the custom word.
TEST(SpellingGuard, MisspellingsAndAccentsAreStillCorrected) {
  struct Row {
    const char* spoken;
    const char* expected;
  };
  for (const Row& r : {Row{"ultrasonografia", "ultrassonografia"}, Row{"hemograna", "hemograma"},
                       Row{"DIAGNOSTICO: pneumonia", "Diagnóstico: pneumonia"},
                       Row{"prescricao de dipirona", "prescrição de dipirona"},
                       Row{"sem intercorrencia", "sem intercorrência"},
                       Row{"Fez ecocardiogrma ontem.", "Fez ecocardiograma ontem."},
                       Row{"eletro cardiograma normal", "eletrocardiograma normal"},
                       Row{"Ultra sonografia, sem achados", "Ultrassonografia, sem achados"},
                       Row{"PRE OPERATORIO", "PRÉ-OPERATÓRIO"}, Row{"ultra sono grafia", "ultrassonografia"},
                       // One word misspelled: the span follows the plain rule.
                       Row{"pos operatorio", "pós-operatório"}, Row{"anti inflamatorio", "anti-inflamatório"},
                       // Already right: the word stays as it is, plural included.
                       Row{"comorbidades", "comorbidades"}, Row{"Anestesia", "Anestesia"}})
    EXPECT_EQ(corrected(r.spoken, "pt-BR"), r.expected) << r.spoken;
}

// Without a dictionary for the language the correction works as it always
// did, also on correctly spelled words; the log says so once.
TEST(SpellingGuard, LanguageWithoutDictionaryKeepsThePlainCorrection) {
  HunspellDictionaries dictionaries;
  log::Capture logs;
  EXPECT_EQ(dictionaries.for_language("de"), nullptr);
  EXPECT_EQ(dictionaries.for_language("de"), nullptr);
  int lines = 0;
  for (const auto& r : logs.records())
    if (r.level == spdlog::level::info && r.message.find("'de'") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(corrected("prescrevo dipirona", "de"), "prescrição dipirona");
  EXPECT_EQ(corrected("pronto socorro", "auto"), "prontuário");
  EXPECT_EQ(corrected("prescrevo dipirona", "pt-BR"), "prescrevo dipirona");
}

TEST(UnicodeText, FoldCaseAndAccents) {
  struct Row {
    const char* text;
    const char* folded;
  };
  for (const Row& r : {Row{"Diagnóstico", "diagnostico"}, Row{"PRESCRIÇÃO", "prescricao"}, Row{"ação", "acao"},
                       Row{"pré-operatório", "pre-operatorio"}, Row{"Ünïcödé", "unicode"}, Row{"ABC", "abc"},
                       Row{"", ""}})
    EXPECT_EQ(fold_case_and_accents(r.text), r.folded) << r.text;
}

}  // namespace
}  // namespace murmel::transcription
