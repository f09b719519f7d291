// First cut: bodies follow.
#include "settings/settings_json.h"
#include "settings/settings_store.h"
namespace murmel::settings {
std::string settings_debug_text(const AppSettings&) { return "AppSettings { }"; }
}  // namespace murmel::settings
