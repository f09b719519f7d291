/*
 * Switches the stored keyboard back-end and moves the shortcut bindings across. The bindings are
 * unregistered from the old back-end and the new choice is stored. The TobrinKeys hook is started
 * if it has no state yet. Then each default binding id is validated and registered with the new
 * back-end, and only the reset ones are written back. The NamedWire pair describes and encodes the
 * result for the page.
 */
#include "commands/keyboard_implementation_commands.h"

#include "commands/setting_commands.h"
#include "settings/settings_store.h"
#include "shortcuts/hotkey_shortcuts.h"
#include "shortcuts/shortcut_dispatch.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/log.h"

namespace murmel::commands {
namespace {

using settings::KeyboardImplementation;
using settings::ShortcutBinding;

std::string_view log_name(KeyboardImplementation implementation) { return settings::debug_name(implementation); }

// Only the exact TobrinKeys text selects it; any other text reads as Framework, with a warning
// unless it was the framework name itself.
KeyboardImplementation read_implementation(const std::string& text) {
  if (text == settings::kTobrinKeysKeyboardImplementation) return KeyboardImplementation::TobrinKeys;
  if (text != settings::kFrameworkKeyboardImplementation)
    log::warn(kShortcutLogTarget, "Invalid keyboard implementation '{}', defaulting to {}", text,
              settings::kFrameworkKeyboardImplementation);
  return KeyboardImplementation::Framework;
}

void store_implementation(platform::Store& store, KeyboardImplementation implementation) {
  settings::update_settings(store, [&](settings::AppSettings& s) { s.keyboard_implementation = implementation; });
}

util::Status unregister_from(const AppHandle& app, KeyboardImplementation implementation,
                             const ShortcutBinding& binding) {
  if (implementation == KeyboardImplementation::TobrinKeys)
    return shortcuts::unregister_tobrin_keys_shortcut(app.state, binding);
  return shortcuts::unregister_hotkey_shortcut(app.state, binding);
}

util::Status register_with(const AppHandle& app, KeyboardImplementation implementation,
                           const ShortcutBinding& binding) {
  if (implementation == KeyboardImplementation::TobrinKeys) {
    // The switch reaches here for TobrinKeys only if its state already existed at the start check,
    // so a missing state is reported instead of starting the hook.
    auto state = app.state.try_get<shortcuts::TobrinKeysState>();
    if (!state) return util::fail("TobrinKeysState not initialized");
    return shortcuts::send_register_command(*state, binding);
  }
  return shortcuts::register_hotkey_shortcut(app.state, binding);
}

}  // namespace

NamedTypeDescription NamedWire<ImplementationChangeResult>::define(TypeRegistry& r) {
  NamedTypeDescription d;
  d.location = "src/commands/keyboard_implementation_commands.h";
  d.documentation = " Result of changing keyboard implementation";
  d.fields.push_back({"success", WireTraits<bool>::describe(r), false, {}});
  d.fields.push_back({"reset_bindings", WireTraits<std::vector<std::string>>::describe(r), false,
                      " List of binding IDs that were reset to defaults due to incompatibility"});
  return d;
}

Json NamedWire<ImplementationChangeResult>::encode(const ImplementationChangeResult& v) {
  Json out = Json::object();
  out["success"] = v.success;
  out["reset_bindings"] = WireTraits<std::vector<std::string>>::encode(v.reset_bindings);
  return out;
}

util::Result<ImplementationChangeResult> change_keyboard_implementation_setting(const AppHandle& app,
                                                                                platform::Store& store,
                                                                                std::string implementation) {
  const auto old_implementation = settings::get_settings(store).keyboard_implementation;
  const auto new_implementation = read_implementation(implementation);
  // Picking the back-end already stored changes nothing: no binding is unregistered, no event is
  // emitted, and the default result (success, no resets) is returned.
  if (new_implementation == old_implementation) return ImplementationChangeResult{};

  log::info(kShortcutLogTarget, "Switching keyboard implementation from {} to {}", log_name(old_implementation),
            log_name(new_implementation));

  for (const auto& [id, binding] : settings::get_settings(store).bindings) {
    // Cancel is skipped here and in the registration loop, so its registration is left as it is
    // across the switch.
    if (id == settings::kCancelBindingId) continue;
    if (auto removed = unregister_from(app, old_implementation, binding); !removed)
      log::warn(kShortcutLogTarget, "Failed to unregister shortcut '{}' during switch: {}", id, removed.error());
  }

  // The choice is stored before any registration with the new back-end; if the hook cannot start,
  // it is overwritten back to Framework below.
  store_implementation(store, new_implementation);

  if (new_implementation == KeyboardImplementation::TobrinKeys && !app.state.try_get<shortcuts::TobrinKeysState>()) {
    // A first start registers the bindings itself.
    auto started = shortcuts::init_tobrin_keys_shortcuts(app.state);
    // This early success skips validation and resets and emits no settings-changed event.
    if (started) return ImplementationChangeResult{};
    log::error(kShortcutLogTarget, "Failed to initialize TobrinKeys: {}", started.error());
    // Because the new back-end was TobrinKeys, the old one was Framework and its bindings are
    // already unregistered; storing Framework and initialising its hotkeys again restores them,
    // and the call is still rejected.
    store_implementation(store, KeyboardImplementation::Framework);
    shortcuts::init_hotkey_shortcuts(app.state);
    return util::fail("Failed to initialize TobrinKeys: " + started.error() + ". Reverted to " +
                      std::string(log_name(KeyboardImplementation::Framework)) + ".");
  }

  ImplementationChangeResult result;
  settings::BindingMap reset;
  const auto defaults = settings::default_bindings();
  // Re-read after storing the choice. Because the loop walks the defaults, an id missing from the
  // stored map is registered with its default binding, and a stored id with no default is skipped.
  const auto stored = settings::get_settings(store).bindings;
  const bool for_tobrin_keys = new_implementation == KeyboardImplementation::TobrinKeys;
  for (const auto& [id, default_binding] : defaults) {
    if (id == settings::kCancelBindingId) continue;
    auto it = stored.find(id);
    ShortcutBinding binding = it != stored.end() ? it->second : default_binding;
    // Validity depends on the target back-end, so a shortcut one back-end accepts may be reset for
    // the other.
    if (auto valid = shortcuts::validate_shortcut(binding.current_binding, for_tobrin_keys); !valid) {
      log::info(kShortcutLogTarget, "Shortcut '{}' ({}) is invalid for {}: {}. Resetting to default.", id,
                binding.current_binding, log_name(new_implementation), valid.error());
      // Only current_binding is replaced; the rest of the stored binding is kept.
      binding.current_binding = default_binding.current_binding;
      reset[id] = binding;
      result.reset_bindings.push_back(id);
    }
    // A failed registration is only logged: the loop goes on and the result still reports success.
    if (auto registered = register_with(app, new_implementation, binding); !registered)
      log::error(kShortcutLogTarget, "Failed to register shortcut '{}' for {}: {}", id, log_name(new_implementation),
                 registered.error());
  }
  if (!reset.empty()) {
    // Only the reset entries go into the record as it is now.
    settings::update_settings(store, [&](settings::AppSettings& s) {
      for (const auto& [id, binding] : reset) settings::insert_binding(s.bindings, id, binding);
    });
  }

  nlohmann::ordered_json payload;
  payload["setting"] = "keyboard_implementation";
  // Echoes the caller's text, even an unknown one that was read as Framework.
  payload["value"] = implementation;
  payload["reset_bindings"] = result.reset_bindings;
  (void)shortcuts::emit_settings_changed(app.state, payload);

  log::info(kShortcutLogTarget, "Keyboard implementation switched to {}", log_name(new_implementation));
  return result;
}

std::string get_keyboard_implementation(const AppHandle&, platform::Store& store) {
  return std::string(settings::stored_text(settings::get_settings(store).keyboard_implementation));
}

}  // namespace murmel::commands
