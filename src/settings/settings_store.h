#pragma once
// Access to the settings record kept under the key "settings" of the store
// file "settings_store.json". There is no cache: each read converts the
// stored value into a new record, each write replaces the whole record.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/paths.h"
#include "platform/store.h"
#include "platform/store_registry.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::settings {

inline constexpr const char* kSettingsStoreFile = "settings_store.json";
inline constexpr const char* kSettingsKey = "settings";
inline constexpr const char* kSettingsLogTarget = "murmel_lib::settings";

// The store path: "settings_store.json" inside the portable data folder when
// the cell holds one, else the bare name (resolved by the registry against
// the per-user application data folder).
std::filesystem::path settings_store_path(const platform::PortableDataDir& portable = platform::portable_data_dir());

// Opens the settings store, or fails with "Failed to initialize store: …".
// The caller (app/) decides what happens then; nothing here ends the process.
util::Result<std::shared_ptr<platform::Store>> open_settings_store(
    platform::StoreRegistry& stores, const platform::PortableDataDir& portable = platform::portable_data_dir());

// The stored record, or the defaults when none can be read (which are then
// stored; an unreadable stored value is first kept in "settings_store.json.bad").
AppSettings get_settings(platform::Store& store);

// Stores `settings` as the new record.
void write_settings(platform::Store& store, AppSettings settings);

// Read, change and write as one step: concurrent update_settings calls never
// lose each other's changes. Returns the record written. `change` must not
// call update_settings itself.
AppSettings update_settings(platform::Store& store, const std::function<void(AppSettings&)>& change);

// The start-up read: the stored record with every missing default binding
// added (stored when any was added), or the defaults (stored) when nothing
// readable is stored. Logs under "murmel_lib::settings".
AppSettings load_or_create_app_settings(platform::Store& store);

}  // namespace murmel::settings
