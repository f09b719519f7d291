/*
 * Declares one shared default word list; as an inline variable, every file that includes this
 * header refers to the same single vector rather than a copy of its own.
 */
#pragma once
// The 34 clinical terms a new installation corrects towards.
#include <string>
#include <vector>

namespace murmel::transcription {

// The words are lowercase and keep their accents and hyphens as written, e.g. "anti-inflamatório"
// and "pré-operatório".
inline const std::vector<std::string> kDefaultCustomWords = {
    "anamnese", "diagnóstico", "prognóstico", "hemograma", "tomografia", "ressonância", "laparoscopia",
    "artroscopia", "endoscopia", "colonoscopia", "eletrocardiograma", "ecocardiograma", "ultrassonografia",
    "mamografia", "densitometria", "histeroscopia", "rinoplastia", "abdominoplastia", "blefaroplastia",
    "mastopexia", "lipoaspiração", "otoplastia", "ritidoplastia", "hemostasia", "antibiótico",
    "anti-inflamatório", "analgésico", "anestesia", "pré-operatório", "pós-operatório", "intercorrência",
    "comorbidade", "prontuário", "prescrição"};

}  // namespace murmel::transcription
