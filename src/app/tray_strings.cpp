/*
 * Maps an interface language to the tray labels through a fixed three-language table. The table is
 * built once, on first use, as a function-local static, whose initialization C++ makes
 * thread-safe. Each row's seven strings fill TrayStrings in field order: cancel, check_updates,
 * copy_last_transcript, model, quit, settings, unload_model.
 */
#include "app/tray_strings.h"

#include <map>
#include <stdexcept>

namespace murmel::app {
namespace {

const std::map<std::string, TrayStrings, std::less<>>& tray_translations() {
  static const std::map<std::string, TrayStrings, std::less<>> table{
      {"en",
       {"Cancel", "Check for Updates...", "Copy Last Transcript", "Model", "Quit", "Settings...", "Unload Model"}},
      {"es",
       {"Cancelar", "Buscar actualizaciones...", "Copiar la última transcripción", "Modelo", "Salir",
        "Configuración...", "Descargar modelo"}},
      {"pt",
       {"Cancelar", "Verificar Atualizações...", "Copiar última transcrição", "Modelo", "Sair", "Configurações...",
        "Descarregar modelo"}},
  };
  return table;
}

}  // namespace

TrayStrings get_tray_strings(std::string_view language) {
  const auto& table = tray_translations();
  if (auto it = table.find(language); it != table.end()) return it->second;
  // Example: "pt-BR" misses as a whole, is cut at '-' and finds "pt". "fr_CA" cuts to "fr",
  // misses, and gets English. With no separator, find_first_of gives npos and the cut is the whole
  // value.
  const std::string_view cut = language.substr(0, language.find_first_of("_-"));
  if (auto it = table.find(cut); it != table.end()) return it->second;
  auto it = table.find("en");
  if (it == table.end()) throw std::logic_error("English translations must exist");
  return it->second;
}

}  // namespace murmel::app
