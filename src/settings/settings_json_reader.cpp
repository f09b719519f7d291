// First cut: bodies follow.
#include "settings/settings_json.h"
#include "settings/settings_store.h"
namespace murmel::settings {
util::Result<AppSettings> settings_from_json(const nlohmann::json&, const EnvLookup&) { return util::fail("todo"); }
util::Result<AppSettings> read_settings_object(const nlohmann::json&, const EnvLookup&) { return util::fail("todo"); }
util::Result<BindingMap> bindings_from_json(const nlohmann::json&) { return util::fail("todo"); }
util::Result<ShortcutBinding> binding_from_json(const nlohmann::json&) { return util::fail("todo"); }
}  // namespace murmel::settings
