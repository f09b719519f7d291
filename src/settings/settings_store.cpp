// get_settings, write_settings, update_settings and the start-up loader. Every
// write path runs inside Store::update, so a record replaced by the defaults
// or completed with bindings never undoes a change another thread made
// between the read and the write.
#include "settings/settings_store.h"

#include "settings/settings_json.h"
#include "util/log.h"

namespace murmel::settings {
namespace {

using json = nlohmann::json;

// The stored value is about to be replaced by the defaults: keep the file
// that holds it, so the user's settings are not destroyed silently.
void keep_unreadable(platform::Store& store) {
  auto status = store.keep_bad_copy();
  if (!status) log::error(kSettingsLogTarget, "Could not keep a copy of the unreadable settings: {}", status.error());
}

}  // namespace

std::filesystem::path settings_store_path(const platform::PortableDataDir& portable) {
  if (auto dir = portable.get()) return *dir / kSettingsStoreFile;
  return kSettingsStoreFile;
}

util::Result<std::shared_ptr<platform::Store>> open_settings_store(platform::StoreRegistry& stores,
                                                                   const platform::PortableDataDir& portable) {
  return std::move(stores.open(settings_store_path(portable))).with_prefix("Failed to initialize store: ");
}

AppSettings get_settings(platform::Store& store) {
  if (auto value = store.get(kSettingsKey)) {
    auto settings = settings_from_json(*value);
    if (settings) return std::move(settings.value());
  }
  // Nothing readable is stored: store the defaults, unless another thread
  // stored a readable record in the meantime.
  AppSettings result;
  store.update(kSettingsKey, [&](const std::optional<json>& current) -> std::optional<json> {
    if (current) {
      auto settings = settings_from_json(*current);
      if (settings) {
        result = std::move(settings.value());
        return std::nullopt;
      }
      keep_unreadable(store);
    }
    result = default_settings();
    return settings_to_json(result);
  });
  return result;
}

void write_settings(platform::Store& store, AppSettings settings) { store.set(kSettingsKey, settings_to_json(settings)); }

AppSettings update_settings(platform::Store& store, const std::function<void(AppSettings&)>& change) {
  AppSettings result;
  store.update(kSettingsKey, [&](const std::optional<json>& current) -> std::optional<json> {
    std::optional<AppSettings> stored;
    if (current) {
      auto settings = settings_from_json(*current);
      if (settings) {
        stored = std::move(settings.value());
      } else {
        keep_unreadable(store);
      }
    }
    result = stored ? std::move(*stored) : default_settings();
    change(result);
    return settings_to_json(result);
  });
  return result;
}

AppSettings load_or_create_app_settings(platform::Store& store) {
  AppSettings result;
  store.update(kSettingsKey, [&](const std::optional<json>& current) -> std::optional<json> {
    if (!current) {
      result = default_settings();
      return settings_to_json(result);
    }
    auto settings = settings_from_json(*current);
    if (!settings) {
      log::warn(kSettingsLogTarget, "Failed to parse settings: {}", settings.error());
      keep_unreadable(store);
      result = default_settings();
      return settings_to_json(result);
    }
    result = std::move(settings.value());
    log::debug(kSettingsLogTarget, "Found existing settings: {}", settings_debug_text(result));

    bool added = false;
    for (auto& [id, binding] : default_settings().bindings) {
      if (result.bindings.contains(id)) continue;
      log::debug(kSettingsLogTarget, "Adding missing binding: {}", id);
      insert_binding(result.bindings, id, binding);
      added = true;
    }
    if (!added) return std::nullopt;
    log::debug(kSettingsLogTarget, "Settings updated with new bindings");
    return settings_to_json(result);
  });
  return result;
}

}  // namespace murmel::settings
