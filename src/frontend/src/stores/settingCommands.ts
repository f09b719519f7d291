// Which command stores each setting, and under which argument key.
export interface SettingCommand {
  command: string;
  arg: string;
  /** Device settings send "Default" and null as "default". */
  device?: boolean;
}

export const SETTING_COMMANDS: Record<string, SettingCommand> = {
  always_on_microphone: { command: "update_microphone_mode", arg: "alwaysOn" },
  audio_feedback: { command: "change_audio_feedback_setting", arg: "enabled" },
  audio_feedback_volume: { command: "change_audio_feedback_volume_setting", arg: "volume" },
  sound_theme: { command: "change_sound_theme_setting", arg: "theme" },
  start_hidden: { command: "change_start_hidden_setting", arg: "enabled" },
  autostart_enabled: { command: "change_autostart_setting", arg: "enabled" },
  update_checks_enabled: { command: "change_update_checks_setting", arg: "enabled" },
  push_to_talk: { command: "change_ptt_setting", arg: "enabled" },
  selected_microphone: { command: "set_selected_microphone", arg: "deviceName", device: true },
  clamshell_microphone: { command: "set_clamshell_microphone", arg: "deviceName", device: true },
  selected_output_device: { command: "set_selected_output_device", arg: "deviceName", device: true },
  recording_retention_period: { command: "update_recording_retention_period", arg: "period" },
  translate_to_english: { command: "change_translate_to_english_setting", arg: "enabled" },
  selected_language: { command: "change_selected_language_setting", arg: "language" },
  overlay_position: { command: "change_overlay_position_setting", arg: "position" },
  debug_mode: { command: "change_debug_mode_setting", arg: "enabled" },
  custom_words: { command: "update_custom_words", arg: "words" },
  word_correction_threshold: { command: "change_word_correction_threshold_setting", arg: "threshold" },
  paste_method: { command: "change_paste_method_setting", arg: "method" },
  typing_tool: { command: "change_typing_tool_setting", arg: "tool" },
  external_script_path: { command: "change_external_script_path_setting", arg: "path" },
  clipboard_handling: { command: "change_clipboard_handling_setting", arg: "handling" },
  auto_submit: { command: "change_auto_submit_setting", arg: "enabled" },
  auto_submit_key: { command: "change_auto_submit_key_setting", arg: "key" },
  history_limit: { command: "update_history_limit", arg: "limit" },
  mute_while_recording: { command: "change_mute_while_recording_setting", arg: "enabled" },
  append_trailing_space: { command: "change_append_trailing_space_setting", arg: "enabled" },
  log_level: { command: "set_log_level", arg: "level" },
  app_language: { command: "change_app_language_setting", arg: "language" },
  experimental_enabled: { command: "change_experimental_enabled_setting", arg: "enabled" },
  show_tray_icon: { command: "change_show_tray_icon_setting", arg: "enabled" },
  ort_accelerator: { command: "change_ort_accelerator_setting", arg: "accelerator" },
  extra_recording_buffer_ms: { command: "change_extra_recording_buffer_setting", arg: "ms" },
  copy_audio_to_clipboard: { command: "change_copy_audio_to_clipboard_setting", arg: "enabled" },
  paste_text_to_active_window: { command: "change_paste_text_to_active_window_setting", arg: "enabled" },
  paste_audio_to_active_window: { command: "change_paste_audio_to_active_window_setting", arg: "enabled" },
};

/** Settings changed elsewhere (their own screens or stores): no command here, no warning. */
export const SETTINGS_WITHOUT_COMMAND = new Set(["bindings", "selected_model"]);

export function deviceArgument(value: unknown): unknown {
  return value === "Default" || value === null || value === undefined ? "default" : value;
}
