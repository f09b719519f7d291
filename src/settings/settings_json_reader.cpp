// Reading a stored settings record: the object form, the array form and the
// bindings map, with the error texts the callers log and show.
#include <array>
#include <bitset>
#include <cfloat>
#include <cmath>

#include "settings/settings_json.h"

namespace murmel::settings {
namespace {

using json = nlohmann::json;
using util::Status;

// Wraps the text that invalid_type_error builds for `v` in a failed Status; `expected` is the noun
// phrase that text names, such as "a boolean" or "f32".
Status type_error(const json& v, std::string_view expected) { return util::fail(invalid_type_error(v, expected)); }

Status read_bool(const json& v, bool& out) {
  // Only a JSON boolean is accepted, so 0 or "true" fails, and `out` keeps its value on failure.
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}

Status read_text(const json& v, std::string& out) {
  if (!v.is_string()) return type_error(v, "a string");
  out = v.get<std::string>();
  return {};
}

// A JSON null clears the optional; any other value must be a string, and `out` is assigned only
// after the read succeeds.
Status read_optional_text(const json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  auto status = read_text(v, text);
  if (status) out = std::move(text);
  return status;
}

// Builds into a local list and assigns it only once every element has passed, so a bad element
// anywhere leaves `out` as it was; an empty array gives an empty list.
Status read_list(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return type_error(v, "a sequence");
  std::vector<std::string> list;
  list.reserve(v.size());
  for (const auto& element : v) {
    if (!element.is_string()) return type_error(element, "a string");
    list.push_back(element.get<std::string>());
  }
  out = std::move(list);
  return {};
}

Status read_optional_list(const json& v, std::optional<std::vector<std::string>>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::vector<std::string> list;
  auto status = read_list(v, list);
  if (status) out = std::move(list);
  return status;
}

// Nearest 32-bit float; a magnitude beyond the float range becomes an
// infinity (converting such a double with a cast is undefined behaviour).
float to_float32(double d) {
  constexpr double kHalfwayPastMax = 0x1.ffffffp127;  // rounds to infinity from here on
  // Under round-to-nearest, a magnitude at or past this point would become infinity, so only the
  // sign chooses which one. A NaN fails both comparisons and goes to the cast.
  if (std::fabs(d) >= kHalfwayPastMax) return d > 0 ? INFINITY : -INFINITY;
  // Magnitudes between FLT_MAX and the halfway point would round down, so they clamp to FLT_MAX
  // with their sign. The cast below is then reached only for values inside the float range.
  if (std::fabs(d) > FLT_MAX) return d > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(d);
}

// Integers of either sign convert to the nearest float, which can lose precision: 16777217 becomes
// 16777216. A string, boolean or null fails with "f32".
Status read_f32(const json& v, float& out) {
  if (v.is_number_unsigned()) {
    out = static_cast<float>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = static_cast<float>(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    out = to_float32(v.get<double>());
  } else {
    return type_error(v, "f32");
  }
  return {};
}

// Integers above 2^53 round to the nearest double. Any non-number fails with "f64".
Status read_f64(const json& v, double& out) {
  if (v.is_number_unsigned()) {
    out = static_cast<double>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = static_cast<double>(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    out = v.get<double>();
  } else {
    return type_error(v, "f64");
  }
  return {};
}

// `expected` names the field's integer type: history_limit is a machine word.
Status read_unsigned(const json& v, std::uint64_t& out, std::string_view expected) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return {};
  }
  // Covers the signed case. A whole number written as 5.0 is a float and falls through to the type
  // error below.
  if (v.is_number_integer()) {  // a value built in code may hold a positive number as signed
    auto n = v.get<std::int64_t>();
    // A negative integer is the right kind but the wrong value, so -1 gives invalid_value_error
    // rather than a type error.
    if (n < 0) return util::fail(invalid_value_error(v, expected));
    out = static_cast<std::uint64_t>(n);
    return {};
  }
  return type_error(v, expected);
}

// E is deduced from the member passed in by FIELD. Errors from enum_from_json pass through
// unchanged, and `out` is set only on success.
template <class E>
Status read_enum(const json& v, E& out) {
  auto parsed = enum_from_json<E>(v);
  if (!parsed) return util::fail(parsed.error());
  out = parsed.value();
  return {};
}

// Replaces the whole map, or leaves `out` untouched when any binding fails.
Status read_bindings(const json& v, BindingMap& out) {
  auto parsed = bindings_from_json(v);
  if (!parsed) return util::fail(parsed.error());
  out = std::move(parsed.value());
  return {};
}

// Pairs a member name with a reader that writes into that member. The macros' lambdas capture
// nothing, so they convert to this plain function pointer.
struct Field {
  std::string_view name;
  Status (*read)(const json&, AppSettings&);
};

// Stringizing the member name makes the JSON key and the written member always the same word.
// UNSIGNED_FIELD adds the type text that read_unsigned puts in its errors.
#define FIELD(name, reader) \
  Field { #name, [](const json& v, AppSettings& s) { return reader(v, s.name); } }
#define UNSIGNED_FIELD(name, type) \
  Field { #name, [](const json& v, AppSettings& s) { return read_unsigned(v, s.name, type); } }

// Declared order: the index is the position in the array form.
const std::array<Field, 42> kFields{{
    FIELD(bindings, read_bindings),
    FIELD(push_to_talk, read_bool),
    FIELD(audio_feedback, read_bool),
    FIELD(audio_feedback_volume, read_f32),
    FIELD(sound_theme, read_enum),
    FIELD(start_hidden, read_bool),
    FIELD(autostart_enabled, read_bool),
    FIELD(update_checks_enabled, read_bool),
    FIELD(selected_model, read_text),
    FIELD(always_on_microphone, read_bool),
    FIELD(selected_microphone, read_optional_text),
    FIELD(clamshell_microphone, read_optional_text),
    FIELD(selected_output_device, read_optional_text),
    FIELD(translate_to_english, read_bool),
    FIELD(selected_language, read_text),
    FIELD(overlay_position, read_enum),
    FIELD(debug_mode, read_bool),
    FIELD(log_level, read_enum),
    FIELD(custom_words, read_list),
    FIELD(model_unload_timeout, read_enum),
    FIELD(word_correction_threshold, read_f64),
    UNSIGNED_FIELD(history_limit, "usize"),
    FIELD(recording_retention_period, read_enum),
    FIELD(paste_method, read_enum),
    FIELD(clipboard_handling, read_enum),
    FIELD(auto_submit, read_bool),
    FIELD(auto_submit_key, read_enum),
    FIELD(mute_while_recording, read_bool),
    FIELD(append_trailing_space, read_bool),
    FIELD(app_language, read_text),
    FIELD(experimental_enabled, read_bool),
    FIELD(keyboard_implementation, read_enum),
    FIELD(show_tray_icon, read_bool),
    UNSIGNED_FIELD(paste_delay_ms, "u64"),
    FIELD(typing_tool, read_enum),
    FIELD(external_script_path, read_optional_text),
    FIELD(custom_filler_words, read_optional_list),
    FIELD(ort_accelerator, read_enum),
    UNSIGNED_FIELD(extra_recording_buffer_ms, "u64"),
    FIELD(copy_audio_to_clipboard, read_bool),
    FIELD(paste_text_to_active_window, read_bool),
    FIELD(paste_audio_to_active_window, read_bool),
}};
#undef FIELD
#undef UNSIGNED_FIELD

// These indices must match kFields' order: app_language is the thirtieth entry, so index 29, and
// external_script_path is index 35.
constexpr std::size_t kBindings = 0, kPushToTalk = 1, kAudioFeedback = 2, kAppLanguage = 29,
                      kExternalScriptPath = 35;

// A record with every field default that an absent member takes: the
// in-class defaults (empty bindings and custom words) and the language.
AppSettings absent_defaults(const EnvLookup& env) {
  // Every other member keeps the value the default constructor gives it.
  AppSettings s;
  s.app_language = default_app_language(env);
  return s;
}

// Shares its index order with binding_field. Callers pass only indices 0 to 4.
const char* kBindingFields[5] = {"id", "name", "description", "default_binding", "current_binding"};

std::string* binding_field(ShortcutBinding& b, std::size_t i) {
  std::string* fields[5] = {&b.id, &b.name, &b.description, &b.default_binding, &b.current_binding};
  return fields[i];
}

}  // namespace

// Object form: each member named like a binding field must be a string; other keys are ignored,
// and all five fields are required. Array form: the five strings in declared order.
util::Result<ShortcutBinding> binding_from_json(const json& value) {
  ShortcutBinding binding;
  if (value.is_object()) {
    std::bitset<5> seen;
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < 5; ++i) {
        if (it.key() != kBindingFields[i]) continue;
        // A known key with a non-string value fails at once, before the missing-field check.
        if (!it.value().is_string()) return util::fail(invalid_type_error(it.value(), "a string"));
        *binding_field(binding, i) = it.value().get<std::string>();
        seen.set(i);
      }
    }
    // The first missing field in declared order is the one reported: an object lacking both id and
    // name reports `id`.
    for (std::size_t i = 0; i < 5; ++i)
      if (!seen.test(i)) return util::fail("missing field `" + std::string(kBindingFields[i]) + "`");
    return binding;
  }
  if (value.is_array()) {
    // Types are checked before length. A three-element array holding a number at index 1 reports
    // the type error, while three valid strings reach the length error below.
    std::size_t n = std::min<std::size_t>(value.size(), 5);
    for (std::size_t i = 0; i < n; ++i) {
      if (!value[i].is_string()) return util::fail(invalid_type_error(value[i], "a string"));
      *binding_field(binding, i) = value[i].get<std::string>();
    }
    if (value.size() < 5)
      return util::fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct ShortcutBinding with 5 elements");
    // The first five elements have already been read and checked when this fails.
    if (value.size() > 5)
      return util::fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    return binding;
  }
  return util::fail(invalid_type_error(value, "struct ShortcutBinding"));
}

// Keys are binding ids. The first binding that fails ends the whole read with its error.
util::Result<BindingMap> bindings_from_json(const json& value) {
  if (!value.is_object()) return util::fail(invalid_type_error(value, "a map"));
  BindingMap bindings;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto binding = binding_from_json(it.value());
    if (!binding) return util::fail(binding.error());
    insert_binding(bindings, it.key(), std::move(binding.value()));
  }
  return bindings;
}

util::Result<AppSettings> read_settings_object(const json& object, const EnvLookup& env) {
  if (!object.is_object()) return util::fail(invalid_type_error(object, "struct AppSettings"));
  // A member absent from the object keeps its default-constructed value.
  AppSettings s;
  std::bitset<42> seen;
  // Members are visited in the object's (ascending key) order; unknown keys
  // are skipped without looking at their values.
  for (auto it = object.begin(); it != object.end(); ++it) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (kFields[i].name != it.key()) continue;
      if (seen.test(i)) return util::fail("duplicate field `" + std::string(kFields[i].name) + "`");
      seen.set(i);
      // A single bad value fails the whole record, not just that field.
      auto status = kFields[i].read(it.value(), s);
      if (!status) return util::fail(status.error());
      // A key matches at most one entry, so the search stops here.
      break;
    }
  }
  // These three have no default when absent. They are checked in this order, so an object without
  // bindings or push_to_talk reports `bindings`.
  for (std::size_t required : {kBindings, kPushToTalk, kAudioFeedback})
    if (!seen.test(required)) return util::fail("missing field `" + std::string(kFields[required].name) + "`");
  // The language default comes from the environment lookup, so it is computed only when the key is
  // absent.
  if (!seen.test(kAppLanguage)) s.app_language = default_app_language(env);
  return s;
}

util::Result<AppSettings> settings_from_json(const json& value, const EnvLookup& env) {
  if (value.is_object()) return read_settings_object(value, env);
  if (!value.is_array()) return util::fail(invalid_type_error(value, "struct AppSettings"));

  // Positions past the end of a short array keep these defaults.
  AppSettings s = absent_defaults(env);
  const std::size_t n = std::min(value.size(), kFields.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Element i is read by the i-th entry of kFields, so a change to the table's order changes the
    // meaning of stored arrays.
    auto status = kFields[i].read(value[i], s);
    if (!status) return util::fail(status.error());
  }
  // Positions without a default for an absent element.
  for (std::size_t required : {kBindings, kPushToTalk, kAudioFeedback, kExternalScriptPath})
    if (required >= n)
      return util::fail("invalid length " + std::to_string(required) + ", expected struct AppSettings with 42 elements");
  // The loop above needs positions 0, 1, 2 and 35, so arrays of 36 to 42 elements succeed and an
  // array of 30 fails there. An array longer than 42 fails here, after all 42 fields were read.
  if (value.size() > kFields.size())
    return util::fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
  return s;
}

}  // namespace murmel::settings
