// The setting commands' bodies over the double's stored record: which field
// each stores, the texts that fall back to a default with a warning, and the
// four that announce "settings-changed".

export interface SettingBody {
  field: string;
  /** Text arguments outside these values store the fallback, with a warning naming `what`. */
  choices?: { what: string; values: string[]; fallback: string };
  /** "default" is stored as absent. */
  device?: boolean;
  announce?: boolean;
}

export const SETTING_BODIES: Record<string, SettingBody> = {
  change_ptt_setting: { field: "push_to_talk" },
  change_audio_feedback_setting: { field: "audio_feedback" },
  change_audio_feedback_volume_setting: { field: "audio_feedback_volume" },
  change_sound_theme_setting: {
    field: "sound_theme",
    choices: { what: "sound theme", values: ["marimba", "pop", "custom"], fallback: "marimba" },
  },
  change_start_hidden_setting: { field: "start_hidden", announce: true },
  change_autostart_setting: { field: "autostart_enabled", announce: true },
  change_translate_to_english_setting: { field: "translate_to_english" },
  change_selected_language_setting: { field: "selected_language" },
  change_overlay_position_setting: {
    field: "overlay_position",
    choices: { what: "overlay position", values: ["none", "top", "bottom"], fallback: "bottom" },
  },
  change_debug_mode_setting: { field: "debug_mode", announce: true },
  change_word_correction_threshold_setting: { field: "word_correction_threshold" },
  change_extra_recording_buffer_setting: { field: "extra_recording_buffer_ms" },
  change_paste_method_setting: {
    field: "paste_method",
    choices: {
      what: "paste method",
      values: ["ctrl_v", "direct", "none", "shift_insert", "ctrl_shift_v", "external_script"],
      fallback: "ctrl_v",
    },
  },
  change_typing_tool_setting: {
    field: "typing_tool",
    choices: { what: "typing tool", values: ["auto", "wtype", "kwtype", "dotool", "ydotool", "xdotool"], fallback: "auto" },
  },
  change_external_script_path_setting: { field: "external_script_path" },
  change_clipboard_handling_setting: {
    field: "clipboard_handling",
    choices: { what: "clipboard handling", values: ["dont_modify", "copy_to_clipboard"], fallback: "dont_modify" },
  },
  change_auto_submit_setting: { field: "auto_submit" },
  change_auto_submit_key_setting: {
    field: "auto_submit_key",
    choices: { what: "auto submit key", values: ["enter", "ctrl_enter", "cmd_enter"], fallback: "enter" },
  },
  change_experimental_enabled_setting: { field: "experimental_enabled" },
  update_custom_words: { field: "custom_words" },
  change_mute_while_recording_setting: { field: "mute_while_recording" },
  change_append_trailing_space_setting: { field: "append_trailing_space" },
  change_copy_audio_to_clipboard_setting: { field: "copy_audio_to_clipboard" },
  change_paste_text_to_active_window_setting: { field: "paste_text_to_active_window" },
  change_paste_audio_to_active_window_setting: { field: "paste_audio_to_active_window" },
  change_app_language_setting: { field: "app_language" },
  change_update_checks_setting: { field: "update_checks_enabled", announce: true },
  change_show_tray_icon_setting: { field: "show_tray_icon" },
  change_ort_accelerator_setting: { field: "ort_accelerator" },
  set_log_level: { field: "log_level" },
  update_microphone_mode: { field: "always_on_microphone" },
  set_selected_microphone: { field: "selected_microphone", device: true },
  set_clamshell_microphone: { field: "clamshell_microphone", device: true },
  set_selected_output_device: { field: "selected_output_device", device: true },
  update_history_limit: { field: "history_limit" },
  set_model_unload_timeout: { field: "model_unload_timeout" },
};

export const RETENTION_PERIODS = ["never", "preserve_limit", "days3", "weeks2", "months3"];
