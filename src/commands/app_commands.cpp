// The command table: one registration per command, in table order.
#include "commands/application_commands.h"
#include "commands/audio_commands.h"
#include "commands/binding_commands.h"
#include "commands/command_registry.h"
#include "commands/folder_commands.h"
#include "commands/folder_opener_commands.h"
#include "commands/history_commands.h"
#include "commands/history_wire.h"
#include "commands/keyboard_implementation_commands.h"
#include "commands/make_command.h"
#include "commands/model_commands.h"
#include "commands/model_status_commands.h"
#include "commands/model_wire.h"
#include "commands/setting_commands.h"

namespace murmel::commands {

// Builds the full list of commands the front end can call, each made from a function pointer, the
// name it is called by, its execution mode and the names of its caller-supplied arguments.
std::vector<Command> app_commands() {
  // Short aliases so each row stays readable: S marks the synchronous commands and A the
  // asynchronous ones.
  constexpr auto S = Execution::Sync;
  constexpr auto A = Execution::Async;
  std::vector<Command> c;
  // The name list covers only the arguments the caller sends, in the function's order; the
  // AppHandle is not named, as change_binding's id and binding show.
  c.push_back(make_command<&change_binding>("change_binding", S, {"id", "binding"}));
  c.push_back(make_command<&reset_binding>("reset_binding", S, {"id"}));
  // The setting changers below each take a single caller-supplied value, named in the braces, and
  // all run synchronously.
  c.push_back(make_command<&change_ptt_setting>("change_ptt_setting", S, {"enabled"}));
  c.push_back(make_command<&change_audio_feedback_setting>("change_audio_feedback_setting", S, {"enabled"}));
  c.push_back(make_command<&change_audio_feedback_volume_setting>("change_audio_feedback_volume_setting", S, {"volume"}));
  c.push_back(make_command<&change_sound_theme_setting>("change_sound_theme_setting", S, {"theme"}));
  c.push_back(make_command<&change_start_hidden_setting>("change_start_hidden_setting", S, {"enabled"}));
  c.push_back(make_command<&change_autostart_setting>("change_autostart_setting", S, {"enabled"}));
  c.push_back(make_command<&change_translate_to_english_setting>("change_translate_to_english_setting", S, {"enabled"}));
  c.push_back(make_command<&change_selected_language_setting>("change_selected_language_setting", S, {"language"}));
  c.push_back(make_command<&change_overlay_position_setting>("change_overlay_position_setting", S, {"position"}));
  c.push_back(make_command<&change_debug_mode_setting>("change_debug_mode_setting", S, {"enabled"}));
  c.push_back(make_command<&change_word_correction_threshold_setting>("change_word_correction_threshold_setting", S,
                                                                      {"threshold"}));
  // The argument is named "ms" here rather than after the setting, so callers must send that key.
  c.push_back(make_command<&change_extra_recording_buffer_setting>("change_extra_recording_buffer_setting", S, {"ms"}));
  c.push_back(make_command<&change_paste_method_setting>("change_paste_method_setting", S, {"method"}));
  // A query with no caller-supplied arguments, so no name list is given.
  c.push_back(make_command<&get_available_typing_tools>("get_available_typing_tools", S));
  c.push_back(make_command<&change_typing_tool_setting>("change_typing_tool_setting", S, {"tool"}));
  c.push_back(make_command<&change_external_script_path_setting>("change_external_script_path_setting", S, {"path"}));
  c.push_back(make_command<&change_clipboard_handling_setting>("change_clipboard_handling_setting", S, {"handling"}));
  c.push_back(make_command<&change_auto_submit_setting>("change_auto_submit_setting", S, {"enabled"}));
  c.push_back(make_command<&change_auto_submit_key_setting>("change_auto_submit_key_setting", S, {"key"}));
  c.push_back(make_command<&change_experimental_enabled_setting>("change_experimental_enabled_setting", S, {"enabled"}));
  // update_custom_words takes the whole list under one argument, "words".
  c.push_back(make_command<&update_custom_words>("update_custom_words", S, {"words"}));
  // with_documentation attaches help text to a made command; each line of that text starts with a
  // space and lines are joined by "\n". Suspend and resume form a pair around editing a binding.
  c.push_back(with_documentation(make_command<&suspend_binding>("suspend_binding", S, {"id"}),
                                 " Temporarily unregister a binding while the user is editing it in the UI.\n"
                                 " This avoids firing the action while keys are being recorded."));
  c.push_back(with_documentation(make_command<&resume_binding>("resume_binding", S, {"id"}),
                                 " Re-register the binding after the user has finished editing."));
  c.push_back(make_command<&change_mute_while_recording_setting>("change_mute_while_recording_setting", S, {"enabled"}));
  c.push_back(make_command<&change_append_trailing_space_setting>("change_append_trailing_space_setting", S, {"enabled"}));
  c.push_back(
      make_command<&change_copy_audio_to_clipboard_setting>("change_copy_audio_to_clipboard_setting", S, {"enabled"}));
  c.push_back(make_command<&change_paste_text_to_active_window_setting>("change_paste_text_to_active_window_setting", S,
                                                                        {"enabled"}));
  c.push_back(make_command<&change_paste_audio_to_active_window_setting>("change_paste_audio_to_active_window_setting",
                                                                         S, {"enabled"}));
  c.push_back(make_command<&change_app_language_setting>("change_app_language_setting", S, {"language"}));
  c.push_back(make_command<&change_update_checks_setting>("change_update_checks_setting", S, {"enabled"}));
  // The documented steps describe the work done inside change_keyboard_implementation_setting; the
  // table only registers it.
  c.push_back(with_documentation(
      make_command<&change_keyboard_implementation_setting>("change_keyboard_implementation_setting", S,
                                                            {"implementation"}),
      " Change the keyboard implementation with runtime switching.\n"
      " This will unregister all shortcuts from the old implementation,\n"
      " validate shortcuts for the new implementation (resetting invalid ones to defaults),\n"
      " and register them with the new implementation."));
  c.push_back(with_documentation(make_command<&get_keyboard_implementation>("get_keyboard_implementation", S),
                                 " Get the current keyboard implementation"));
  c.push_back(make_command<&change_show_tray_icon_setting>("change_show_tray_icon_setting", S, {"enabled"}));
  // The accelerator chosen here is matched by get_available_accelerators below, which lists the
  // entries of kCompiledAccelerators.
  c.push_back(make_command<&change_ort_accelerator_setting>("change_ort_accelerator_setting", S, {"accelerator"}));
  c.push_back(with_documentation(make_command<&get_available_accelerators>("get_available_accelerators", S),
                                 " Return which ORT accelerators are compiled into this build."));
  // Forwards to shortcuts::start_tobrin_keys_recording with the binding to capture;
  // stop_tobrin_keys_recording takes no arguments.
  c.push_back(with_documentation(
      make_command<&start_tobrin_keys_recording>("start_tobrin_keys_recording", S, {"binding_id"}),
      " Start key recording mode"));
  c.push_back(with_documentation(make_command<&stop_tobrin_keys_recording>("stop_tobrin_keys_recording", S),
                                 " Stop key recording mode"));
  // Both this and show_main_window_command only log at debug level and succeed when their service
  // is not registered.
  c.push_back(make_command<&trigger_update_check>("trigger_update_check", S));
  c.push_back(make_command<&show_main_window_command>("show_main_window_command", S));
  // cancel_operation returns nothing, so this command has no failure path.
  c.push_back(make_command<&cancel_operation>("cancel_operation", S));
  c.push_back(make_command<&get_app_dir_path>("get_app_dir_path", S));
  c.push_back(make_command<&get_app_settings>("get_app_settings", S));
  c.push_back(make_command<&get_default_settings>("get_default_settings", S));
  c.push_back(make_command<&get_log_dir_path>("get_log_dir_path", S));
  // set_log_level also takes the settings Store, yet only "level" is named, because the Store is
  // not sent by the caller.
  c.push_back(make_command<&set_log_level>("set_log_level", S, {"level"}));
  c.push_back(make_command<&open_recordings_folder>("open_recordings_folder", S));
  c.push_back(make_command<&open_log_dir>("open_log_dir", S));
  c.push_back(make_command<&open_app_data_dir>("open_app_data_dir", S));
  // Reports success even when no simulator can be made; the failure only reaches the error log.
  c.push_back(with_documentation(
      make_command<&initialize_input_simulator>("initialize_input_simulator", S),
      " Try to initialize the keyboard and mouse input simulator.\n"
      " On macOS this returns an error if accessibility permissions are not granted."));
  // The repeat-safety comes from a ShortcutsInitialized marker in the shared state, which is
  // checked first.
  c.push_back(with_documentation(make_command<&initialize_shortcuts>("initialize_shortcuts", S),
                                 " Initialize keyboard shortcuts.\n"
                                 " On macOS, this should be called after accessibility permissions are granted.\n"
                                 " This is idempotent - calling it multiple times is safe."));
  // The model commands from here through has_any_models_or_downloads are all asynchronous; most
  // take a "model_id".
  c.push_back(make_command<&get_available_models>("get_available_models", A));
  c.push_back(make_command<&get_model_info>("get_model_info", A, {"model_id"}));
  c.push_back(make_command<&download_model>("download_model", A, {"model_id"}));
  c.push_back(make_command<&delete_model>("delete_model", A, {"model_id"}));
  c.push_back(make_command<&cancel_download>("cancel_download", A, {"model_id"}));
  c.push_back(make_command<&set_active_model>("set_active_model", A, {"model_id"}));
  c.push_back(make_command<&get_current_model>("get_current_model", A));
  c.push_back(make_command<&get_transcription_model_status>("get_transcription_model_status", A));
  c.push_back(make_command<&is_model_loading>("is_model_loading", A));
  c.push_back(make_command<&has_any_models_available>("has_any_models_available", A));
  c.push_back(make_command<&has_any_models_or_downloads>("has_any_models_or_downloads", A));
  // The microphone and output device commands that follow are synchronous and take device names,
  // not handles.
  c.push_back(make_command<&update_microphone_mode>("update_microphone_mode", S, {"always_on"}));
  c.push_back(make_command<&get_microphone_mode>("get_microphone_mode", S));
  c.push_back(make_command<&get_windows_microphone_permission_status>("get_windows_microphone_permission_status", S));
  c.push_back(make_command<&open_microphone_privacy_settings>("open_microphone_privacy_settings", S));
  c.push_back(make_command<&get_available_microphones>("get_available_microphones", S));
  c.push_back(make_command<&set_selected_microphone>("set_selected_microphone", S, {"device_name"}));
  c.push_back(make_command<&get_selected_microphone>("get_selected_microphone", S));
  c.push_back(make_command<&get_available_output_devices>("get_available_output_devices", S));
  c.push_back(make_command<&set_selected_output_device>("set_selected_output_device", S, {"device_name"}));
  c.push_back(make_command<&get_selected_output_device>("get_selected_output_device", S));
  // play_test_sound is asynchronous among the synchronous audio commands around it.
  c.push_back(make_command<&play_test_sound>("play_test_sound", A, {"sound_type"}));
  c.push_back(make_command<&check_custom_sounds>("check_custom_sounds", S));
  c.push_back(make_command<&set_clamshell_microphone>("set_clamshell_microphone", S, {"device_name"}));
  c.push_back(make_command<&get_clamshell_microphone>("get_clamshell_microphone", S));
  // is_recording, the unload timeout and the load status are synchronous queries or setters.
  c.push_back(make_command<&is_recording>("is_recording", S));
  c.push_back(make_command<&set_model_unload_timeout>("set_model_unload_timeout", S, {"timeout"}));
  c.push_back(make_command<&get_model_load_status>("get_model_load_status", S));
  c.push_back(make_command<&unload_model_manually>("unload_model_manually", S));
  // The history commands are all asynchronous; entries are addressed by "id", and audio files by
  // "file_name".
  c.push_back(make_command<&get_history_entries>("get_history_entries", A));
  c.push_back(make_command<&toggle_history_entry_saved>("toggle_history_entry_saved", A, {"id"}));
  c.push_back(make_command<&get_audio_file_path>("get_audio_file_path", A, {"file_name"}));
  c.push_back(make_command<&delete_history_entry>("delete_history_entry", A, {"id"}));
  c.push_back(make_command<&update_history_limit>("update_history_limit", A, {"limit"}));
  c.push_back(make_command<&update_recording_retention_period>("update_recording_retention_period", A, {"period"}));
  c.push_back(make_command<&copy_audio_file_to_clipboard>("copy_audio_file_to_clipboard", A, {"file_name"}));
  // A fixed answer: is_audio_conversion_available always returns true.
  c.push_back(make_command<&is_audio_conversion_available>("is_audio_conversion_available", S));
  // is_laptop returns false wrapped in a Result, so it never fails.
  c.push_back(with_documentation(make_command<&is_laptop>("is_laptop", S),
                                 " Stub implementation for non-macOS platforms\n"
                                 " Always returns false since laptop detection is macOS-specific"));
  // In every row the name string matches the function's own name.
  return c;
}

}  // namespace murmel::commands
