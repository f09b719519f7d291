// The command table: one registration per command, in table order.
#include "commands/command_registry.h"
#include "commands/make_command.h"
#include "commands/setting_commands.h"

namespace murmel::commands {

std::vector<Command> app_commands() {
  constexpr auto S = Execution::Sync;
  std::vector<Command> c;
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
  c.push_back(make_command<&change_extra_recording_buffer_setting>("change_extra_recording_buffer_setting", S, {"ms"}));
  c.push_back(make_command<&change_paste_method_setting>("change_paste_method_setting", S, {"method"}));
  c.push_back(make_command<&get_available_typing_tools>("get_available_typing_tools", S));
  c.push_back(make_command<&change_typing_tool_setting>("change_typing_tool_setting", S, {"tool"}));
  c.push_back(make_command<&change_external_script_path_setting>("change_external_script_path_setting", S, {"path"}));
  c.push_back(make_command<&change_clipboard_handling_setting>("change_clipboard_handling_setting", S, {"handling"}));
  c.push_back(make_command<&change_auto_submit_setting>("change_auto_submit_setting", S, {"enabled"}));
  c.push_back(make_command<&change_auto_submit_key_setting>("change_auto_submit_key_setting", S, {"key"}));
  c.push_back(make_command<&change_experimental_enabled_setting>("change_experimental_enabled_setting", S, {"enabled"}));
  c.push_back(make_command<&update_custom_words>("update_custom_words", S, {"words"}));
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
  c.push_back(make_command<&change_show_tray_icon_setting>("change_show_tray_icon_setting", S, {"enabled"}));
  c.push_back(make_command<&change_ort_accelerator_setting>("change_ort_accelerator_setting", S, {"accelerator"}));
  c.push_back(make_command<&get_app_settings>("get_app_settings", S));
  c.push_back(make_command<&get_default_settings>("get_default_settings", S));
  return c;
}

}  // namespace murmel::commands
