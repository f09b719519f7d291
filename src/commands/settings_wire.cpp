// Descriptions and reply forms of the settings record and its bindings.
#include "settings/settings_json.h"
#include "commands/wire_traits.h"

namespace murmel::commands {
namespace {

// Describes one field of type T through its WireTraits, which registers in r any named type it
// refers to; fields are optional unless false is passed, and the documentation stays empty, so the
// schema gives the property no description.
template <class T>
FieldDescription field(TypeRegistry& r, std::string name, bool optional = true) {
  return FieldDescription{std::move(name), WireTraits<T>::describe(r), optional, {}};
}

}  // namespace

// All five members are strings and are passed false, so the schema lists each under required; the
// order of this list is the order of the properties.
NamedTypeDescription NamedWire<settings::ShortcutBinding>::define(TypeRegistry& r) {
  NamedTypeDescription d;
  d.location = "src/settings/app_settings.h";
  for (const char* name : {"id", "name", "description", "default_binding", "current_binding"})
    d.fields.push_back(field<std::string>(r, name, false));
  return d;
}

// The reply form comes from the settings JSON writer; the field list in define is written by hand
// beside it and is not derived from that writer.
Json NamedWire<settings::ShortcutBinding>::encode(const settings::ShortcutBinding& v) {
  return settings::binding_to_reply_json(v);
}

NamedTypeDescription NamedWire<settings::AppSettings>::define(TypeRegistry& r) {
  using namespace settings;
  using Text = std::string;
  using OptText = std::optional<std::string>;
  using Words = std::vector<std::string>;
  NamedTypeDescription d;
  d.location = "src/settings/app_settings.h";
  // The bindings map is keyed by string and holds ShortcutBinding values; describing the value
  // registers ShortcutBinding in r the first time, and type_schema keeps only the value type, as
  // additionalProperties.
  d.fields.push_back(FieldDescription{
      "bindings", TypeDescription::map(TypeDescription::primitive("string"), WireTraits<ShortcutBinding>::describe(r)),
      false, {}});
  // Only bindings, push_to_talk, audio_feedback and external_script_path are passed false and
  // become required; every other field uses the optional default.
  d.fields.push_back(field<bool>(r, "push_to_talk", false));
  d.fields.push_back(field<bool>(r, "audio_feedback", false));
  d.fields.push_back(field<float>(r, "audio_feedback_volume"));
  // Each field of an enumeration type also registers that enumeration, here SoundTheme, the first
  // time it is met.
  d.fields.push_back(field<SoundTheme>(r, "sound_theme"));
  d.fields.push_back(field<bool>(r, "start_hidden"));
  d.fields.push_back(field<bool>(r, "autostart_enabled"));
  d.fields.push_back(field<bool>(r, "update_checks_enabled"));
  d.fields.push_back(field<Text>(r, "selected_model"));
  d.fields.push_back(field<bool>(r, "always_on_microphone"));
  d.fields.push_back(field<OptText>(r, "selected_microphone"));
  d.fields.push_back(field<OptText>(r, "clamshell_microphone"));
  d.fields.push_back(field<OptText>(r, "selected_output_device"));
  d.fields.push_back(field<bool>(r, "translate_to_english"));
  d.fields.push_back(field<Text>(r, "selected_language"));
  d.fields.push_back(field<OverlayPosition>(r, "overlay_position"));
  d.fields.push_back(field<bool>(r, "debug_mode"));
  d.fields.push_back(field<LogLevel>(r, "log_level"));
  d.fields.push_back(field<Words>(r, "custom_words"));
  d.fields.push_back(field<ModelUnloadTimeout>(r, "model_unload_timeout"));
  d.fields.push_back(field<double>(r, "word_correction_threshold"));
  d.fields.push_back(field<Usize>(r, "history_limit"));
  d.fields.push_back(field<RecordingRetentionPeriod>(r, "recording_retention_period"));
  d.fields.push_back(field<PasteMethod>(r, "paste_method"));
  d.fields.push_back(field<ClipboardHandling>(r, "clipboard_handling"));
  d.fields.push_back(field<bool>(r, "auto_submit"));
  d.fields.push_back(field<AutoSubmitKey>(r, "auto_submit_key"));
  d.fields.push_back(field<bool>(r, "mute_while_recording"));
  d.fields.push_back(field<bool>(r, "append_trailing_space"));
  d.fields.push_back(field<Text>(r, "app_language"));
  d.fields.push_back(field<bool>(r, "experimental_enabled"));
  d.fields.push_back(field<KeyboardImplementation>(r, "keyboard_implementation"));
  d.fields.push_back(field<bool>(r, "show_tray_icon"));
  d.fields.push_back(field<std::uint64_t>(r, "paste_delay_ms"));
  d.fields.push_back(field<TypingTool>(r, "typing_tool"));
  // Nullable yet required: the property must be present, though its value may be null.
  d.fields.push_back(field<OptText>(r, "external_script_path", false));
  // A nullable list of strings: its schema is anyOf an array of strings or null.
  d.fields.push_back(field<std::optional<Words>>(r, "custom_filler_words"));
  d.fields.push_back(field<OrtAcceleratorSetting>(r, "ort_accelerator"));
  d.fields.push_back(field<std::uint64_t>(r, "extra_recording_buffer_ms"));
  d.fields.push_back(field<bool>(r, "copy_audio_to_clipboard"));
  d.fields.push_back(field<bool>(r, "paste_text_to_active_window"));
  d.fields.push_back(field<bool>(r, "paste_audio_to_active_window"));
  return d;
}

Json NamedWire<settings::AppSettings>::encode(const settings::AppSettings& v) {
  return settings::settings_to_reply_json(v);
}

}  // namespace murmel::commands
