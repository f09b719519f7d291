// The stored value and the reply text of the settings record.
#include <charconv>
#include <cmath>

#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::settings {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

template <class J>
J optional_text(const std::optional<std::string>& text) {
  return text ? J(*text) : J(nullptr);
}

template <class J>
J text_list(const std::vector<std::string>& list) {
  J out = J::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

template <class J>
J optional_list(const std::optional<std::vector<std::string>>& list) {
  return list ? text_list<J>(*list) : J(nullptr);
}

// The reply shows a 32-bit volume in its own shortest form (0.8, not the
// 0.800000011920929 of its widened value): the shortest text of the float
// read as a double prints back as that same text.
ordered float32_reply(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = static_cast<double>(v);
  std::from_chars(buf, res.ptr, d);
  return d;
}

ordered float64_reply(double v) { return std::isfinite(v) ? ordered(v) : ordered(nullptr); }

// One binding as an object, members in declared order.
template <class J>
J binding_object(const ShortcutBinding& b) {
  J out = J::object();
  out["id"] = b.id;
  out["name"] = b.name;
  out["description"] = b.description;
  out["default_binding"] = b.default_binding;
  out["current_binding"] = b.current_binding;
  return out;
}

// Every field of the record. The stored and the reply form differ only in
// how they write the two floats, so those come in already written.
template <class J>
J settings_object(const AppSettings& s, J volume, J threshold) {
  auto text = [](auto v) { return J(std::string(stored_text(v))); };
  J bindings = J::object();
  for (const auto& [id, binding] : s.bindings) bindings[id] = binding_object<J>(binding);

  J out = J::object();
  out["bindings"] = std::move(bindings);
  out["push_to_talk"] = s.push_to_talk;
  out["audio_feedback"] = s.audio_feedback;
  out["audio_feedback_volume"] = std::move(volume);
  out["sound_theme"] = text(s.sound_theme);
  out["start_hidden"] = s.start_hidden;
  out["autostart_enabled"] = s.autostart_enabled;
  out["update_checks_enabled"] = s.update_checks_enabled;
  out["selected_model"] = s.selected_model;
  out["always_on_microphone"] = s.always_on_microphone;
  out["selected_microphone"] = optional_text<J>(s.selected_microphone);
  out["clamshell_microphone"] = optional_text<J>(s.clamshell_microphone);
  out["selected_output_device"] = optional_text<J>(s.selected_output_device);
  out["translate_to_english"] = s.translate_to_english;
  out["selected_language"] = s.selected_language;
  out["overlay_position"] = text(s.overlay_position);
  out["debug_mode"] = s.debug_mode;
  out["log_level"] = text(s.log_level);
  out["custom_words"] = text_list<J>(s.custom_words);
  out["model_unload_timeout"] = text(s.model_unload_timeout);
  out["word_correction_threshold"] = std::move(threshold);
  out["history_limit"] = s.history_limit;
  out["recording_retention_period"] = text(s.recording_retention_period);
  out["paste_method"] = text(s.paste_method);
  out["clipboard_handling"] = text(s.clipboard_handling);
  out["auto_submit"] = s.auto_submit;
  out["auto_submit_key"] = text(s.auto_submit_key);
  out["mute_while_recording"] = s.mute_while_recording;
  out["append_trailing_space"] = s.append_trailing_space;
  out["app_language"] = s.app_language;
  out["experimental_enabled"] = s.experimental_enabled;
  out["keyboard_implementation"] = text(s.keyboard_implementation);
  out["show_tray_icon"] = s.show_tray_icon;
  out["paste_delay_ms"] = s.paste_delay_ms;
  out["typing_tool"] = text(s.typing_tool);
  out["external_script_path"] = optional_text<J>(s.external_script_path);
  out["custom_filler_words"] = optional_list<J>(s.custom_filler_words);
  out["ort_accelerator"] = text(s.ort_accelerator);
  out["extra_recording_buffer_ms"] = s.extra_recording_buffer_ms;
  out["copy_audio_to_clipboard"] = s.copy_audio_to_clipboard;
  out["paste_text_to_active_window"] = s.paste_text_to_active_window;
  out["paste_audio_to_active_window"] = s.paste_audio_to_active_window;
  return out;
}

}  // namespace

json string_list_to_json(const std::vector<std::string>& list) { return text_list<json>(list); }

json binding_to_json(const ShortcutBinding& b) { return binding_object<json>(b); }

json settings_to_json(const AppSettings& s) {
  const AppSettings defaults;
  // A non-finite float would be written as null, which the reader rejects,
  // and the whole record would be lost at the next read: store the default.
  double volume = s.audio_feedback_volume;
  if (!std::isfinite(s.audio_feedback_volume)) {
    log::warn(kSettingsLogTarget, "audio_feedback_volume {} is not a finite number, storing the default {}",
              s.audio_feedback_volume, defaults.audio_feedback_volume);
    volume = defaults.audio_feedback_volume;
  }
  double threshold = s.word_correction_threshold;
  if (!std::isfinite(threshold)) {
    log::warn(kSettingsLogTarget, "word_correction_threshold {} is not a finite number, storing the default {}",
              threshold, defaults.word_correction_threshold);
    threshold = defaults.word_correction_threshold;
  }
  return settings_object<json>(s, volume, threshold);
}

ordered binding_to_reply_json(const ShortcutBinding& b) { return binding_object<ordered>(b); }

ordered settings_to_reply_json(const AppSettings& s) {
  return settings_object<ordered>(s, float32_reply(s.audio_feedback_volume),
                                  float64_reply(s.word_correction_threshold));
}

// Texts that are not valid UTF-8 (possible in values set by code, never in
// parsed ones) are written with replacement characters instead of throwing.
std::string serialize_app_settings(const AppSettings& settings) {
  return settings_to_reply_json(settings).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

util::Result<std::string> serialize_app_settings(const util::Result<AppSettings>& settings) {
  if (!settings) return util::fail(settings.error());
  return serialize_app_settings(settings.value());
}

std::string serialize_binding(const ShortcutBinding& binding) {
  return binding_to_reply_json(binding).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace murmel::settings
