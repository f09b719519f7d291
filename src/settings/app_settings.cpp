/*
 * Builds the default settings record from the default bindings, the fixed custom-word list and a
 * user-interface language read from locale variables. The environment comes in as an EnvLookup, so
 * a caller can pass a fake lookup in place of process_environment. default_bindings fills its map
 * through insert_binding, which also reports any binding it replaced.
 */
#include "settings/app_settings.h"

#include <cstdlib>

namespace murmel::settings {
namespace {

// "pt_BR.UTF-8@euro" -> "pt_BR"; "C" and "POSIX" name no language.
std::optional<std::string> locale_language(std::string_view value) {
  // find_first_of returns npos when neither '.' nor '@' occurs, and substr(0, npos) keeps the
  // whole text, so "de_DE" stays whole while "pt_BR.UTF-8@euro" stops at the dot.
  auto end = value.find_first_of(".@");
  std::string_view name = value.substr(0, end);
  // A value such as ".UTF-8" leaves an empty name, which counts as no language.
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  return std::string(name);
}

}  // namespace

EnvLookup process_environment() {
  // The lambda captures nothing, so each call reads the environment as it is at that moment. The
  // copy into std::string supplies the terminating NUL that getenv needs and a string_view may
  // lack.
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string default_app_language(const EnvLookup& env) {
  std::optional<std::string> found;
  // The list order is the precedence. An unset or empty variable, or one naming "C" or "POSIX",
  // falls through to the next variable.
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = env(variable);
    if (!value || value->empty()) continue;
    std::string_view text = *value;
    // Only the first colon-separated entry of LANGUAGE counts: "fr_CA:fr" gives "fr_CA", then
    // "fr-CA". With an empty first entry (":fr") the loop moves on to LC_ALL and never tries "fr".
    if (std::string_view(variable) == "LANGUAGE") text = text.substr(0, text.find(':'));
    found = locale_language(text);
    if (found) break;
  }
  // The fallback is returned as is and skips the underscore conversion below.
  if (!found) return "en";
  // Only '_' changes and letter case is kept, so "pt_BR" becomes "pt-BR".
  for (char& c : *found)
    if (c == '_') c = '-';
  return *found;
}

const std::vector<std::string>& default_custom_words() {
  // This function-local static is built once, on the first call. Every caller gets the same
  // vector, and default_settings copies it into each record.
  static const std::vector<std::string> words = {
      "anamnese",        "diagnóstico",    "prognóstico",       "hemograma",         "tomografia",
      "ressonância",     "laparoscopia",   "artroscopia",       "endoscopia",        "colonoscopia",
      "eletrocardiograma", "ecocardiograma", "ultrassonografia", "mamografia",       "densitometria",
      "histeroscopia",   "rinoplastia",    "abdominoplastia",   "blefaroplastia",    "mastopexia",
      "lipoaspiração",   "otoplastia",     "ritidoplastia",     "hemostasia",        "antibiótico",
      "anti-inflamatório", "analgésico",   "anestesia",         "pré-operatório",    "pós-operatório",
      "intercorrência",  "comorbidade",    "prontuário",        "prescrição",
  };
  return words;
}

BindingMap default_bindings() {
  BindingMap bindings;
  // A fresh binding starts with its current binding equal to its default.
  insert_binding(bindings, std::string(kTranscribeBindingId),
                 ShortcutBinding{std::string(kTranscribeBindingId), "Transcribe", "Converts your speech into text.",
                                 "ctrl+space", "ctrl+space"});
  insert_binding(bindings, std::string(kCancelBindingId),
                 ShortcutBinding{std::string(kCancelBindingId), "Cancel", "Cancels the current recording.", "escape",
                                 "escape"});
  return bindings;
}

AppSettings default_settings(const EnvLookup& env) {
  AppSettings settings;
  settings.bindings = default_bindings();
  settings.custom_words = default_custom_words();
  settings.app_language = default_app_language(env);
  return settings;
}

std::optional<ShortcutBinding> insert_binding(BindingMap& bindings, std::string id, ShortcutBinding binding) {
  auto it = bindings.find(id);
  if (it == bindings.end()) {
    bindings.emplace(std::move(id), std::move(binding));
    return std::nullopt;
  }
  // The old binding is moved out before it is overwritten. A new id returns none, so the caller
  // can tell an insert from a replacement. On a replacement the existing key is kept and the `id`
  // argument is dropped.
  std::optional<ShortcutBinding> previous = std::move(it->second);
  it->second = std::move(binding);
  return previous;
}

}  // namespace murmel::settings
