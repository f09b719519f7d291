// Custom-word correction with the spell checker of the dictation language: a
// correctly spelled word is left as the clinician said it, while the
// recogniser's misspellings of the custom words are still repaired.
#include <gtest/gtest.h>

#include <ostream>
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

const std::vector<std::string>& kDefaultCustomWords = settings::default_custom_words();

std::string corrected(std::string_view spoken, const std::string& app_language) {
  TextCorrectionOptions options;
  options.custom_words = kDefaultCustomWords;
  options.app_language = app_language;
  options.spell_checker = system_dictionaries().for_language(app_language);
  return correct_transcript(spoken, options);
}

struct SpokenCase {
  const char* spoken;
  const char* expected;
};

void PrintTo(const SpokenCase& c, std::ostream* os) { *os << '"' << c.spoken << '"'; }

// Every sentence here was corrupted by the correction without a spell checker.
class OrdinaryClinicalText : public testing::TestWithParam<SpokenCase> {};

TEST_P(OrdinaryClinicalText, ComesOutAsDictated) {
  EXPECT_EQ(corrected(GetParam().spoken, "pt-BR"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrdinaryClinicalText,
    testing::Values(
        SpokenCase{"foram prescritos antipiréticos", "foram prescritos antipiréticos"},
        SpokenCase{"histórico familiar de diabetes", "histórico familiar de diabetes"},
        SpokenCase{"exames analisados sem alterações", "exames analisados sem alterações"},
        SpokenCase{"prescrevo dipirona", "prescrevo dipirona"},
        SpokenCase{"sem intercorrências", "sem intercorrências"},
        SpokenCase{"retorno em quinze dias com os exames", "retorno em quinze dias com os exames"},
        SpokenCase{"Paciente trazido ao pronto socorro pela família.", "Paciente trazido ao pronto socorro pela família."},
        SpokenCase{"Comorbidades: hipertensão e dislipidemia.", "Comorbidades: hipertensão e dislipidemia."},
        SpokenCase{"Prescritas analgesia e hidratação venosa.", "Prescritas analgesia e hidratação venosa."},
        SpokenCase{"Mantém anestesiado, hemodinamicamente estável.", "Mantém anestesiado, hemodinamicamente estável."},
        SpokenCase{"Solicito tomografias e ressonâncias prévias.", "Solicito tomografias e ressonâncias prévias."},
        SpokenCase{"Diagnósticos diferenciais discutidos com a equipe.",
                   "Diagnósticos diferenciais discutidos com a equipe."},
        SpokenCase{"Internado para analgesia.", "Internado para analgesia."},
        SpokenCase{"Antecedentes: histerectomia, diagnosticado com hipertensão.",
                   "Antecedentes: histerectomia, diagnosticado com hipertensão."},
        SpokenCase{"Infiltração com anestésico local, prescrevemos repouso.",
                   "Infiltração com anestésico local, prescrevemos repouso."}));

// Misspellings the recogniser makes of the custom words, and words that
// differ from one only in accents or case, are still corrected; spans of
// correctly spelled words still join when they spell the custom word.
class StillCorrected : public testing::TestWithParam<SpokenCase> {};

TEST_P(StillCorrected, TowardsTheCustomWord) { EXPECT_EQ(corrected(GetParam().spoken, "pt-BR"), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, StillCorrected,
    testing::Values(SpokenCase{"ultrasonografia", "ultrassonografia"}, SpokenCase{"hemograna", "hemograma"},
                    SpokenCase{"DIAGNOSTICO: pneumonia", "Diagnóstico: pneumonia"},
                    SpokenCase{"prescricao de dipirona", "prescrição de dipirona"},
                    SpokenCase{"sem intercorrencia", "sem intercorrência"},
                    SpokenCase{"Fez ecocardiogrma ontem.", "Fez ecocardiograma ontem."},
                    SpokenCase{"eletro cardiograma normal", "eletrocardiograma normal"},
                    SpokenCase{"Ultra sonografia, sem achados", "Ultrassonografia, sem achados"},
                    SpokenCase{"PRE OPERATORIO", "PRÉ-OPERATÓRIO"},
                    SpokenCase{"ultra sono grafia", "ultrassonografia"},
                    // One word misspelled: the span follows the plain rule.
                    SpokenCase{"pos operatorio", "pós-operatório"},
                    SpokenCase{"anti inflamatorio", "anti-inflamatório"},
                    // Already right: the word stays as it is, plural included.
                    SpokenCase{"comorbidades", "comorbidades"}, SpokenCase{"Anestesia", "Anestesia"}));

// The default words and the four-word list of the correction's own examples,
// each with and without a spell checker.
TEST(SpellingGuard, PlainCorrectionExamplesHoldWithTheChecker) {
  const std::vector<std::string> four = {"eletrocardiograma", "ultrassonografia", "anti-inflamatório",
                                         "pré-operatório"};
  struct Row {
    const char* spoken;
    const char* expected;
  };
  const auto checker = system_dictionaries().for_language("pt-BR");
  ASSERT_NE(checker, nullptr);
  for (const Row& r : {Row{"eletro cardiograma", "eletrocardiograma"}, Row{"Ultra sonografia,", "Ultrassonografia,"},
                       Row{"PRE OPERATORIO", "PRÉ-OPERATÓRIO"}, Row{"ULTRA, sonografia", "Ultrassonografia"},
                       Row{"(anti inflamatorio).", "(anti-inflamatório)."},
                       Row{"ultrasonografia hoje", "ultrassonografia hoje"}}) {
    EXPECT_EQ(apply_custom_words(r.spoken, four, 0.18, checker.get()), r.expected) << r.spoken;
    EXPECT_EQ(apply_custom_words(r.spoken, four, 0.18, nullptr), r.expected) << r.spoken;
  }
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
