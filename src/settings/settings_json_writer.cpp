// First cut: bodies follow.
#include "settings/settings_json.h"
#include "settings/settings_store.h"
namespace murmel::settings {
nlohmann::json settings_to_json(const AppSettings&) { return nlohmann::json::object(); }
nlohmann::json binding_to_json(const ShortcutBinding&) { return nlohmann::json::object(); }
nlohmann::json string_list_to_json(const std::vector<std::string>&) { return nlohmann::json::array(); }
nlohmann::ordered_json settings_to_reply_json(const AppSettings&) { return nlohmann::ordered_json::object(); }
nlohmann::ordered_json binding_to_reply_json(const ShortcutBinding&) { return nlohmann::ordered_json::object(); }
std::string serialize_app_settings(const AppSettings&) { return "{}"; }
util::Result<std::string> serialize_app_settings(const util::Result<AppSettings>& s) {
  if (!s) return util::fail(s.error());
  return serialize_app_settings(s.value());
}
std::string serialize_binding(const ShortcutBinding&) { return "{}"; }
}  // namespace murmel::settings
