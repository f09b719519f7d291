#pragma once
// The tray menu's labels in English, Spanish and Portuguese, chosen by the
// interface language setting.
#include <string>
#include <string_view>

namespace murmel::app {

struct TrayStrings {
  std::string cancel;
  std::string check_updates;
  std::string copy_last_transcript;
  std::string model;
  std::string quit;
  std::string settings;
  std::string unload_model;

  bool operator==(const TrayStrings&) const = default;
};

// The labels of `language` ("pt", "pt-BR", "es_419", …); the part before the
// first '_' or '-' when the whole value is not a table key; English otherwise.
// Case-sensitive, nothing trimmed.
TrayStrings get_tray_strings(std::string_view language);

}  // namespace murmel::app
