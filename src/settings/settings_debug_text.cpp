// The record's debug text, written by the start-up loader at debug level:
// AppSettings { bindings: {"cancel": ShortcutBinding { id: "cancel", ... }}, push_to_talk: true, ... }
#include <charconv>
#include <cmath>
#include <cstdio>

#include "settings/settings_json.h"
#include "util/debug_text.h"

namespace murmel::settings {
namespace {

// Builds "Type { a: x, b: y }" in a single string. Chain field() calls and then call finish()
// exactly once, because finish moves the buffer out.
class DebugWriter {
 public:
  // The opening text ends in a space, so a writer with no fields finishes as "Type {  }".
  explicit DebugWriter(std::string type) { out_ = std::move(type) + " { "; }

  // Overload resolution on write() picks the output form from V, and first_ puts ", " only between
  // fields.
  template <class V>
  DebugWriter& field(std::string_view name, const V& value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_.append(name);
    out_ += ": ";
    write(value);
    return *this;
  }

  std::string finish() { return std::move(out_) + " }"; }

 private:
  void write(bool v) { out_ += v ? "true" : "false"; }
  void write(std::uint64_t v) { out_ += std::to_string(v); }
  // float and double share write_float, so each prints the shortest digits for its own type: 1.0f
  // prints "1.0" and 0.18 prints "0.18".
  void write(float v) { write_float(v); }
  void write(double v) { write_float(v); }
  void write(const std::string& v) { quote(v); }
  // An enumeration prints its debug name from the settings_enums tables, for example Min5 rather
  // than "min5".
  template <class E>
    requires std::is_enum_v<E>
  void write(E v) {
    out_.append(debug_name(v));
  }
  // Optionals print as None or Some(...), and the inner value goes back through write(). A path
  // therefore prints as Some("...") quoted, and filler words print as Some([...]).
  template <class T>
  void write(const std::optional<T>& v) {
    if (!v) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    write(*v);
    out_ += ")";
  }
  void write(const std::vector<std::string>& list) {
    out_ += "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ", ";
      quote(list[i]);
    }
    out_ += "]";
  }
  // BindingMap is a std::map, so bindings print in ascending key order ("cancel" before
  // "transcribe"). Each value gets its own nested writer.
  void write(const BindingMap& bindings) {
    out_ += "{";
    bool first = true;
    for (const auto& [id, b] : bindings) {
      if (!first) out_ += ", ";
      first = false;
      quote(id);
      out_ += ": ";
      out_ += DebugWriter("ShortcutBinding")
                  .field("id", b.id)
                  .field("name", b.name)
                  .field("description", b.description)
                  .field("default_binding", b.default_binding)
                  .field("current_binding", b.current_binding)
                  .finish();
    }
    out_ += "}";
  }

  // Shortest text that reads back as the same value, ".0" after a whole number.
  template <class F>
  void write_float(F v) {
    // NaN and infinities are handled before to_chars and print as the words NaN, inf and -inf.
    if (std::isnan(v)) {
      out_ += "NaN";
      return;
    }
    if (std::isinf(v)) {
      out_ += v > 0 ? "inf" : "-inf";
      return;
    }
    char buf[128];
    // Plain to_chars picks the shorter of fixed and exponent notation. 5.0 prints "5" and gets
    // ".0" appended, while 1e20 prints "1e+20" and is left alone because of its 'e'.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, res.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out_ += text;
  }

  // Strings, list items and map keys all share this one quoting.
  void quote(const std::string& s) { out_ += util::debug_quoted(s); }

  std::string out_;
  bool first_ = true;
};

}  // namespace

// The field order of the text is the order of these calls, which follows the record's declared
// order. A new AppSettings field needs its own line here, in the same position.
std::string settings_debug_text(const AppSettings& s) {
  return DebugWriter("AppSettings")
      .field("bindings", s.bindings)
      .field("push_to_talk", s.push_to_talk)
      .field("audio_feedback", s.audio_feedback)
      .field("audio_feedback_volume", s.audio_feedback_volume)
      .field("sound_theme", s.sound_theme)
      .field("start_hidden", s.start_hidden)
      .field("autostart_enabled", s.autostart_enabled)
      .field("update_checks_enabled", s.update_checks_enabled)
      .field("selected_model", s.selected_model)
      .field("always_on_microphone", s.always_on_microphone)
      .field("selected_microphone", s.selected_microphone)
      .field("clamshell_microphone", s.clamshell_microphone)
      .field("selected_output_device", s.selected_output_device)
      .field("translate_to_english", s.translate_to_english)
      .field("selected_language", s.selected_language)
      .field("overlay_position", s.overlay_position)
      .field("debug_mode", s.debug_mode)
      .field("log_level", s.log_level)
      .field("custom_words", s.custom_words)
      .field("model_unload_timeout", s.model_unload_timeout)
      .field("word_correction_threshold", s.word_correction_threshold)
      .field("history_limit", s.history_limit)
      .field("recording_retention_period", s.recording_retention_period)
      .field("paste_method", s.paste_method)
      .field("clipboard_handling", s.clipboard_handling)
      .field("auto_submit", s.auto_submit)
      .field("auto_submit_key", s.auto_submit_key)
      .field("mute_while_recording", s.mute_while_recording)
      .field("append_trailing_space", s.append_trailing_space)
      .field("app_language", s.app_language)
      .field("experimental_enabled", s.experimental_enabled)
      .field("keyboard_implementation", s.keyboard_implementation)
      .field("show_tray_icon", s.show_tray_icon)
      .field("paste_delay_ms", s.paste_delay_ms)
      .field("typing_tool", s.typing_tool)
      .field("external_script_path", s.external_script_path)
      .field("custom_filler_words", s.custom_filler_words)
      .field("ort_accelerator", s.ort_accelerator)
      .field("extra_recording_buffer_ms", s.extra_recording_buffer_ms)
      .field("copy_audio_to_clipboard", s.copy_audio_to_clipboard)
      .field("paste_text_to_active_window", s.paste_text_to_active_window)
      .field("paste_audio_to_active_window", s.paste_audio_to_active_window)
      .finish();
}

}  // namespace murmel::settings
