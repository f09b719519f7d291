// First cut: bodies follow.
#include "settings/settings_json.h"
#include "settings/settings_store.h"
namespace murmel::settings {
std::filesystem::path settings_store_path(const platform::PortableDataDir& portable) {
  if (auto dir = portable.get()) return *dir / kSettingsStoreFile;
  return kSettingsStoreFile;
}
util::Result<std::shared_ptr<platform::Store>> open_settings_store(platform::StoreRegistry& stores,
                                                                   const platform::PortableDataDir& portable) {
  return std::move(stores.open(settings_store_path(portable))).with_prefix("Failed to initialize store: ");
}
AppSettings get_settings(platform::Store&) { return default_settings(); }
void write_settings(platform::Store&, AppSettings) {}
AppSettings update_settings(platform::Store&, const std::function<void(AppSettings&)>&) { return default_settings(); }
AppSettings load_or_create_app_settings(platform::Store&) { return default_settings(); }
}  // namespace murmel::settings
