/*
 * Declares the settings commands, each taking the AppHandle and the settings store, plus the event
 * name and log target they share. Text arguments for enum settings are parsed in the
 * implementation and fall back to a default rather than fail, while the accelerator comes in
 * already typed. The AppHandle is used only by commands with a follow-up: the event, tray,
 * overlay, autostart or transcription manager.
 */
#pragma once
// The commands that change one field of the settings record each, and the
// settings record as a whole. Every change goes through update_settings (one
// read-change-write under the store's lock); follow-ups run after the write
// has returned.
#include <optional>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "platform/store.h"
#include "settings/app_settings.h"
#include "settings/settings_enums.h"
#include "util/result.h"

namespace murmel::commands {

// The target under which enum_text_or_default logs its invalid-text warnings.
inline constexpr const char* kShortcutLogTarget = "murmel_lib::shortcut";

// The event that announces four setting changes to every window.
inline constexpr const char* kSettingsChangedEvent = "settings-changed";
// {"setting": name, "value": flag} to every window; the result is discarded.
void emit_settings_changed(const AppHandle& app, std::string_view setting, bool value);

util::Status change_ptt_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_audio_feedback_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_audio_feedback_volume_setting(const AppHandle& app, platform::Store& store, float volume);
// Theme, overlay position, paste method, typing tool, clipboard handling and auto submit key
// arrive as text and are stored as their enum.
util::Status change_sound_theme_setting(const AppHandle& app, platform::Store& store, std::string theme);
util::Status change_start_hidden_setting(const AppHandle& app, platform::Store& store, bool enabled);
// Stores the flag, then asks the autostart service to enable or disable registration, and
// announces the change.
util::Status change_autostart_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_translate_to_english_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_selected_language_setting(const AppHandle& app, platform::Store& store, std::string language);
util::Status change_overlay_position_setting(const AppHandle& app, platform::Store& store, std::string position);
// Announced with settings-changed, as are start_hidden, autostart and update checks.
util::Status change_debug_mode_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_word_correction_threshold_setting(const AppHandle& app, platform::Store& store, double threshold);
util::Status change_extra_recording_buffer_setting(const AppHandle& app, platform::Store& store, std::uint64_t ms);
util::Status change_paste_method_setting(const AppHandle& app, platform::Store& store, std::string method);
// Always the single entry auto.
std::vector<std::string> get_available_typing_tools(const AppHandle& app);
util::Status change_typing_tool_setting(const AppHandle& app, platform::Store& store, std::string tool);
// Takes an optional so the path can be set to none.
util::Status change_external_script_path_setting(const AppHandle& app, platform::Store& store,
                                                 std::optional<std::string> path);
util::Status change_clipboard_handling_setting(const AppHandle& app, platform::Store& store, std::string handling);
util::Status change_auto_submit_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_auto_submit_key_setting(const AppHandle& app, platform::Store& store, std::string key);
util::Status change_experimental_enabled_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status update_custom_words(const AppHandle& app, platform::Store& store, std::vector<std::string> words);
util::Status change_mute_while_recording_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_append_trailing_space_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_copy_audio_to_clipboard_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_paste_text_to_active_window_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_paste_audio_to_active_window_setting(const AppHandle& app, platform::Store& store, bool enabled);
util::Status change_app_language_setting(const AppHandle& app, platform::Store& store, std::string language);
util::Status change_update_checks_setting(const AppHandle& app, platform::Store& store, bool enabled);
// Also shows or hides the tray icon at once, when a tray service is registered.
util::Status change_show_tray_icon_setting(const AppHandle& app, platform::Store& store, bool enabled);
// Stores the accelerator, applies it to the transcription manager, and unloads a loaded model so
// that the next load uses it.
util::Status change_ort_accelerator_setting(const AppHandle& app, platform::Store& store,
                                            settings::OrtAcceleratorSetting accelerator);

// Returns the whole stored record, whereas get_default_settings ignores the store.
util::Result<settings::AppSettings> get_app_settings(const AppHandle& app, platform::Store& store);
util::Result<settings::AppSettings> get_default_settings(const AppHandle& app);

}  // namespace murmel::commands
