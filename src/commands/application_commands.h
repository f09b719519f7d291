#pragma once
// The application-level commands: the accelerators built in, key capture,
// the update check, the main window, cancelling, the log level, the one-time start of the input simulator and of the
// shortcuts, and two fixed capability answers.
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "commands/wire_traits.h"
#include "platform/store.h"
#include "settings/settings_enums.h"
#include "util/result.h"

namespace murmel::commands {

struct AvailableAccelerators {
  std::vector<std::string> ort;  // stored names of the accelerators built in
};

template <>
struct NamedWire<AvailableAccelerators> {
  static constexpr std::string_view kName = "AvailableAccelerators";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const AvailableAccelerators& v);
};

// Registered once initialize_shortcuts has started the shortcut back-end;
// never removed.
struct ShortcutsInitialized {};

// The accelerators built into the executable; on Linux the engine falls
// back to the CPU when DirectML is asked for.
inline constexpr settings::OrtAcceleratorSetting kCompiledAccelerators[] = {settings::OrtAcceleratorSetting::Cpu,
                                                                            settings::OrtAcceleratorSetting::DirectMl};

AvailableAccelerators get_available_accelerators(const AppHandle& app);
util::Status start_tobrin_keys_recording(const AppHandle& app, std::string binding_id);
util::Status stop_tobrin_keys_recording(const AppHandle& app);
util::Status trigger_update_check(const AppHandle& app);
util::Status show_main_window_command(const AppHandle& app);
void cancel_operation(const AppHandle& app);
util::Status set_log_level(const AppHandle& app, platform::Store& store, settings::LogLevel level);
util::Status initialize_input_simulator(const AppHandle& app);
util::Status initialize_shortcuts(const AppHandle& app, platform::Store& store);
bool is_audio_conversion_available(const AppHandle& app);
util::Result<bool> is_laptop(const AppHandle& app);

}  // namespace murmel::commands
