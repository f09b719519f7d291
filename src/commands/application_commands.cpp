/*
 * Implements the application-level commands on top of the shared AppState, which is looked up
 * through try_get for optional services and manage to register the shortcut marker. Most bodies
 * forward to another module and return ok. Missing services are logged rather than returned as
 * errors, so callers do not see them as failures. set_log_level and initialize_shortcuts also
 * write the settings store.
 */
#include "commands/application_commands.h"

#include "commands/setting_commands.h"
#include "commands/shell_services.h"
#include "pipeline/cancellation.h"
#include "pipeline/paste/input_simulator_state.h"
#include "settings/settings_store.h"
#include "shortcuts/hotkey_shortcuts.h"
#include "shortcuts/key_capture.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/log.h"
#include "util/log_filter.h"

namespace murmel::commands {

NamedTypeDescription NamedWire<AvailableAccelerators>::define(TypeRegistry& r) {
  NamedTypeDescription d;
  d.location = "src/commands/application_commands.h";
  // The only field is "ort", a string list described through the same WireTraits that encode it.
  d.fields.push_back({"ort", WireTraits<std::vector<std::string>>::describe(r), false, {}});
  return d;
}

Json NamedWire<AvailableAccelerators>::encode(const AvailableAccelerators& v) {
  Json out = Json::object();
  out["ort"] = WireTraits<std::vector<std::string>>::encode(v.ort);
  return out;
}

AvailableAccelerators get_available_accelerators(const AppHandle&) {
  AvailableAccelerators available;
  // Lists the stored names in kCompiledAccelerators order.
  for (auto accelerator : kCompiledAccelerators) available.ort.emplace_back(settings::stored_text(accelerator));
  return available;
}

util::Status start_tobrin_keys_recording(const AppHandle& app, std::string binding_id) {
  return shortcuts::start_tobrin_keys_recording(app.state, binding_id);
}

util::Status stop_tobrin_keys_recording(const AppHandle& app) { return shortcuts::stop_tobrin_keys_recording(app.state); }

util::Status trigger_update_check(const AppHandle& app) {
  if (auto updater = app.state.try_get<UpdateCheck>()) updater->trigger_update_check();
  else log::debug(kCommandsLogTarget, "No updater registered; update check skipped");
  return util::ok();
}

util::Status show_main_window_command(const AppHandle& app) {
  if (auto window = app.state.try_get<MainWindow>()) window->show_main_window();
  else log::debug(kCommandsLogTarget, "No main window registered; nothing to show");
  return util::ok();
}

void cancel_operation(const AppHandle& app) { pipeline::cancel_current_operation(app.state); }

util::Status set_log_level(const AppHandle&, platform::Store& store, settings::LogLevel level) {
  // Applied to the live file logger first, with a relaxed atomic store, so it takes effect before
  // the setting is saved.
  log::file_log_level().store(static_cast<std::uint8_t>(settings::log_level_number(level)), std::memory_order_relaxed);
  settings::update_settings(store, [&](settings::AppSettings& s) { s.log_level = level; });
  return util::ok();
}

util::Status initialize_input_simulator(const AppHandle& app) {
  auto factory = app.state.try_get<InputSimulatorFactory>();
  // Gives up only when neither a factory nor an existing simulator state is registered; otherwise
  // the factory call is handed over, wrapped in a lambda.
  if (!factory && !app.state.try_get<pipeline::paste::InputSimulatorState>()) {
    log::error(kCommandsLogTarget, "No input simulator can be made: no factory registered");
    return util::ok();
  }
  pipeline::paste::initialize_input_simulator(app.state, [&] { return factory->create_input_simulator(); });
  return util::ok();
}

util::Status initialize_shortcuts(const AppHandle& app, platform::Store& store) {
  // The marker makes repeated calls return at once without registering shortcuts twice.
  if (app.state.try_get<ShortcutsInitialized>()) {
    log::debug(kCommandsLogTarget, "Shortcuts already initialized");
    return util::ok();
  }
  const auto loaded = settings::load_or_create_app_settings(store);
  // If tobrin-keys fails to start, the setting is rewritten to Framework before the hotkey
  // shortcuts start, so the next launch does not retry it.
  if (loaded.keyboard_implementation == settings::KeyboardImplementation::TobrinKeys) {
    if (auto started = shortcuts::init_tobrin_keys_shortcuts(app.state); !started) {
      log::error(kShortcutLogTarget, "Failed to initialize tobrin-keys shortcuts: {}", started.error());
      log::warn(kShortcutLogTarget, "Falling back to the {} global shortcuts and saving that choice to the settings",
                settings::kFrameworkKeyboardImplementation);
      settings::update_settings(store, [](settings::AppSettings& s) {
        s.keyboard_implementation = settings::KeyboardImplementation::Framework;
      });
      shortcuts::init_hotkey_shortcuts(app.state);
    }
  } else {
    shortcuts::init_hotkey_shortcuts(app.state);
  }
  // Registered after either path, including after the fallback, so a failed tobrin-keys start does
  // not cause a second initialization.
  app.state.manage(std::make_shared<ShortcutsInitialized>());
  log::info(kCommandsLogTarget, "Shortcuts initialized successfully");
  return util::ok();
}

bool is_audio_conversion_available(const AppHandle&) { return true; }

util::Result<bool> is_laptop(const AppHandle&) { return false; }

}  // namespace murmel::commands
