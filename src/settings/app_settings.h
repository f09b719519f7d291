#pragma once
// AppSettings: the whole configuration of the program as one plain record,
// and ShortcutBinding, one global shortcut. Records are values: copy them
// freely, never share one for writing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_enums.h"

namespace murmel::settings {

struct ShortcutBinding {
  std::string id;
  std::string name;
  std::string description;
  std::string default_binding;  // "ctrl+space": lower-case key names joined by "+"
  std::string current_binding;

  bool operator==(const ShortcutBinding&) const = default;
};

// Keyed by binding id ("transcribe", "cancel"); the key, not the binding's
// `id`, is what lookups use. Nothing may rely on the iteration order.
using BindingMap = std::map<std::string, ShortcutBinding>;

inline constexpr std::string_view kTranscribeBindingId = "transcribe";
inline constexpr std::string_view kCancelBindingId = "cancel";

// The 42 fields in declared order (the order of replies, the debug text and
// the array form). A default-constructed record has no bindings, no custom
// words and an empty app_language: use default_settings() for the defaults.
struct AppSettings {
  BindingMap bindings;
  bool push_to_talk = true;
  bool audio_feedback = false;
  float audio_feedback_volume = 1.0f;
  SoundTheme sound_theme = SoundTheme::Marimba;
  bool start_hidden = true;
  bool autostart_enabled = true;
  bool update_checks_enabled = true;
  std::string selected_model = "parakeet-tdt-0.6b-v3";
  bool always_on_microphone = false;
  std::optional<std::string> selected_microphone;
  std::optional<std::string> clamshell_microphone;
  std::optional<std::string> selected_output_device;
  bool translate_to_english = false;
  std::string selected_language = "auto";
  OverlayPosition overlay_position = OverlayPosition::Bottom;
  bool debug_mode = false;
  LogLevel log_level = LogLevel::Debug;
  std::vector<std::string> custom_words;
  ModelUnloadTimeout model_unload_timeout = ModelUnloadTimeout::Min5;
  double word_correction_threshold = 0.18;
  std::uint64_t history_limit = 5;
  RecordingRetentionPeriod recording_retention_period = RecordingRetentionPeriod::PreserveLimit;
  PasteMethod paste_method = PasteMethod::CtrlV;
  ClipboardHandling clipboard_handling = ClipboardHandling::DontModify;
  bool auto_submit = false;
  AutoSubmitKey auto_submit_key = AutoSubmitKey::Enter;
  bool mute_while_recording = false;
  bool append_trailing_space = false;
  std::string app_language;
  bool experimental_enabled = false;
  KeyboardImplementation keyboard_implementation = KeyboardImplementation::TobrinKeys;
  bool show_tray_icon = true;
  std::uint64_t paste_delay_ms = 60;
  TypingTool typing_tool = TypingTool::Auto;
  std::optional<std::string> external_script_path;
  std::optional<std::vector<std::string>> custom_filler_words;
  OrtAcceleratorSetting ort_accelerator = OrtAcceleratorSetting::Auto;
  std::uint64_t extra_recording_buffer_ms = 0;
  bool copy_audio_to_clipboard = true;
  bool paste_text_to_active_window = true;
  bool paste_audio_to_active_window = false;

  // Field by field; a NaN float compares unequal as floats do.
  bool operator==(const AppSettings&) const = default;
};

// Looks up an environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of this process (getenv).
EnvLookup process_environment();

// The default user-interface language: the first non-empty of LANGUAGE (its
// first entry), LC_ALL, LC_MESSAGES and LANG, without codeset or modifier and
// with "_" turned into "-" ("pt_BR.UTF-8" gives "pt-BR"); "C" and "POSIX"
// count as none. "en" when there is none.
std::string default_app_language(const EnvLookup& env = process_environment());

// The 34 default custom words, in order.
const std::vector<std::string>& default_custom_words();

// The two default bindings ("transcribe" ctrl+space, "cancel" escape).
BindingMap default_bindings();

// A fresh default record; every call builds everything anew.
AppSettings default_settings(const EnvLookup& env = process_environment());

// Puts `binding` under `id`; returns the binding that was there before.
std::optional<ShortcutBinding> insert_binding(BindingMap& bindings, std::string id, ShortcutBinding binding);

}  // namespace murmel::settings
