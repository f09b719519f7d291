/*
 * Holds one table per settings enumeration, pairing each value with its stored text and its debug
 * name, and exposes each table through an enum_entries specialisation. The header's templates
 * (stored_text, debug_name, find_stored_text, parse_enum, unknown_variant_error) scan these tables
 * linearly, so a table's row order is the order in which error messages list the accepted names.
 * Ten enumerations read JSON through read_named. LogLevel alone has its own reader, which ignores
 * letter case and also takes the integers 1-5.
 */
#include "settings/settings_enums.h"

#include "settings/settings_json.h"

namespace murmel::settings {
namespace {

// The tables are constexpr arrays with static storage, so the span returned here stays valid for
// the whole program.
template <class E, std::size_t N>
std::span<const EnumEntry<E>> entries(const std::array<EnumEntry<E>, N>& table) {
  return {table.data(), table.size()};
}

// Rows follow each enum's declared order. A value left out of its table would make stored_text and
// debug_name return empty text.
constexpr std::array<EnumEntry<SoundTheme>, 3> kSoundTheme{{
    {SoundTheme::Marimba, "marimba", "Marimba"},
    {SoundTheme::Pop, "pop", "Pop"},
    {SoundTheme::Custom, "custom", "Custom"},
}};
constexpr std::array<EnumEntry<OverlayPosition>, 3> kOverlayPosition{{
    {OverlayPosition::None, "none", "None"},
    {OverlayPosition::Top, "top", "Top"},
    {OverlayPosition::Bottom, "bottom", "Bottom"},
}};
constexpr std::array<EnumEntry<LogLevel>, 5> kLogLevel{{
    {LogLevel::Trace, "trace", "Trace"},
    {LogLevel::Debug, "debug", "Debug"},
    {LogLevel::Info, "info", "Info"},
    {LogLevel::Warn, "warn", "Warn"},
    {LogLevel::Error, "error", "Error"},
}};
// Sec5 comes last, in declaration order rather than by duration, so it is also listed last in
// error messages.
constexpr std::array<EnumEntry<ModelUnloadTimeout>, 8> kModelUnloadTimeout{{
    {ModelUnloadTimeout::Never, "never", "Never"},
    {ModelUnloadTimeout::Immediately, "immediately", "Immediately"},
    {ModelUnloadTimeout::Min2, "min2", "Min2"},
    {ModelUnloadTimeout::Min5, "min5", "Min5"},
    {ModelUnloadTimeout::Min10, "min10", "Min10"},
    {ModelUnloadTimeout::Min15, "min15", "Min15"},
    {ModelUnloadTimeout::Hour1, "hour1", "Hour1"},
    {ModelUnloadTimeout::Sec5, "sec5", "Sec5"},
}};
constexpr std::array<EnumEntry<RecordingRetentionPeriod>, 5> kRecordingRetentionPeriod{{
    {RecordingRetentionPeriod::Never, "never", "Never"},
    {RecordingRetentionPeriod::PreserveLimit, "preserve_limit", "PreserveLimit"},
    {RecordingRetentionPeriod::Days3, "days3", "Days3"},
    {RecordingRetentionPeriod::Weeks2, "weeks2", "Weeks2"},
    {RecordingRetentionPeriod::Months3, "months3", "Months3"},
}};
constexpr std::array<EnumEntry<PasteMethod>, 6> kPasteMethod{{
    {PasteMethod::CtrlV, "ctrl_v", "CtrlV"},
    {PasteMethod::Direct, "direct", "Direct"},
    {PasteMethod::None, "none", "None"},
    {PasteMethod::ShiftInsert, "shift_insert", "ShiftInsert"},
    {PasteMethod::CtrlShiftV, "ctrl_shift_v", "CtrlShiftV"},
    {PasteMethod::ExternalScript, "external_script", "ExternalScript"},
}};
constexpr std::array<EnumEntry<ClipboardHandling>, 2> kClipboardHandling{{
    {ClipboardHandling::DontModify, "dont_modify", "DontModify"},
    {ClipboardHandling::CopyToClipboard, "copy_to_clipboard", "CopyToClipboard"},
}};
constexpr std::array<EnumEntry<AutoSubmitKey>, 3> kAutoSubmitKey{{
    {AutoSubmitKey::Enter, "enter", "Enter"},
    {AutoSubmitKey::CtrlEnter, "ctrl_enter", "CtrlEnter"},
    {AutoSubmitKey::CmdEnter, "cmd_enter", "CmdEnter"},
}};
// The stored texts come from the shared constants, so they match what other layers compare
// against.
constexpr std::array<EnumEntry<KeyboardImplementation>, 2> kKeyboardImplementation{{
    {KeyboardImplementation::Framework, kFrameworkKeyboardImplementation, "Framework"},
    {KeyboardImplementation::TobrinKeys, kTobrinKeysKeyboardImplementation, "TobrinKeys"},
}};
constexpr std::array<EnumEntry<TypingTool>, 6> kTypingTool{{
    {TypingTool::Auto, "auto", "Auto"},
    {TypingTool::Wtype, "wtype", "Wtype"},
    {TypingTool::Kwtype, "kwtype", "Kwtype"},
    {TypingTool::Dotool, "dotool", "Dotool"},
    {TypingTool::Ydotool, "ydotool", "Ydotool"},
    {TypingTool::Xdotool, "xdotool", "Xdotool"},
}};
constexpr std::array<EnumEntry<OrtAcceleratorSetting>, 5> kOrtAcceleratorSetting{{
    {OrtAcceleratorSetting::Auto, "auto", "Auto"},
    {OrtAcceleratorSetting::Cpu, "cpu", "Cpu"},
    {OrtAcceleratorSetting::Cuda, "cuda", "Cuda"},
    {OrtAcceleratorSetting::DirectMl, "directml", "DirectMl"},
    {OrtAcceleratorSetting::Rocm, "rocm", "Rocm"},
}};

// The ten enumerations other than LogLevel: a string names the value; an
// object with one member names it by its key and carries its content, which
// must be null (these values carry nothing).
template <class E>
util::Result<E> read_named(const nlohmann::json& value) {
  // The match is exact, so "min5" reads as Min5 while "Min5" fails with an error listing every
  // stored text.
  if (value.is_string()) return parse_enum<E>(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // An empty object, or one with two members, is rejected before any key is looked at.
    if (value.size() != 1) return util::fail("invalid value: map, expected map with a single key");
    auto member = value.begin();
    // The key is checked before its content, so {"bogus": 1} reports an unknown variant rather
    // than an invalid type.
    auto parsed = parse_enum<E>(member.key());
    if (!parsed) return parsed;
    // {"pop": null} reads as Pop, while {"pop": {}} gives "invalid type: map, expected unit".
    if (!member.value().is_null()) return util::fail(invalid_type_error(member.value(), "unit"));
    return parsed;
  }
  // Numbers, booleans, arrays and null end here: 3 gives "invalid type: integer `3`, expected
  // string or map".
  return util::fail(invalid_type_error(value, "string or map"));
}

}  // namespace

// k##E pastes in the type name, so each table has to be named k followed by its enum's exact name.
#define MURMEL_SETTINGS_ENUM(E)                                                              \
  template <>                                                                                \
  std::span<const EnumEntry<E>> enum_entries<E>() {                                          \
    return entries(k##E);                                                                    \
  }
MURMEL_SETTINGS_ENUM(SoundTheme)
MURMEL_SETTINGS_ENUM(OverlayPosition)
MURMEL_SETTINGS_ENUM(LogLevel)
MURMEL_SETTINGS_ENUM(ModelUnloadTimeout)
MURMEL_SETTINGS_ENUM(RecordingRetentionPeriod)
MURMEL_SETTINGS_ENUM(PasteMethod)
MURMEL_SETTINGS_ENUM(ClipboardHandling)
MURMEL_SETTINGS_ENUM(AutoSubmitKey)
MURMEL_SETTINGS_ENUM(KeyboardImplementation)
MURMEL_SETTINGS_ENUM(TypingTool)
MURMEL_SETTINGS_ENUM(OrtAcceleratorSetting)
#undef MURMEL_SETTINGS_ENUM

#define MURMEL_SETTINGS_ENUM(E)                                        \
  template <>                                                          \
  util::Result<E> enum_from_json<E>(const nlohmann::json& value) {     \
    return read_named<E>(value);                                       \
  }
MURMEL_SETTINGS_ENUM(SoundTheme)
MURMEL_SETTINGS_ENUM(OverlayPosition)
MURMEL_SETTINGS_ENUM(ModelUnloadTimeout)
MURMEL_SETTINGS_ENUM(RecordingRetentionPeriod)
MURMEL_SETTINGS_ENUM(PasteMethod)
MURMEL_SETTINGS_ENUM(ClipboardHandling)
MURMEL_SETTINGS_ENUM(AutoSubmitKey)
MURMEL_SETTINGS_ENUM(KeyboardImplementation)
MURMEL_SETTINGS_ENUM(TypingTool)
MURMEL_SETTINGS_ENUM(OrtAcceleratorSetting)
#undef MURMEL_SETTINGS_ENUM

std::string unknown_variant_error(std::string_view name, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `";
  out.append(name);
  out += "`, expected ";
  // Two names are joined with "or": "expected `dont_modify` or `copy_to_clipboard`". Three or more
  // get "one of" and commas, one name stands alone, and none leaves nothing after "expected ".
  if (expected.size() == 2) {
    out += "`" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`";
    return out;
  }
  if (expected.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(expected[i]) + "`";
  }
  return out;
}

util::Result<LogLevel> parse_log_level(std::string_view name) {
  // Only ASCII letters can lower-case into the five names (no other
  // character's full lower-case mapping is an ASCII letter they contain), so
  // ASCII folding matches exactly what full Unicode lower-casing would.
  std::string lowered(name);
  // Folding works on a copy, so the error quotes the caller's text: "WARN" reads as Warn, but
  // "Verbose" fails as "unknown variant `Verbose`, expected one of `trace`, ...".
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (auto v = find_stored_text<LogLevel>(lowered)) return *v;
  return util::fail(unknown_variant_error<LogLevel>(name));
}

// Trace (0) gives 5 and Error (4) gives 1, which depends on LogLevel's declared order.
int log_level_number(LogLevel level) { return 5 - static_cast<int>(level); }

template <>
util::Result<LogLevel> enum_from_json<LogLevel>(const nlohmann::json& value) {
  if (value.is_string()) return parse_log_level(value.get_ref<const std::string&>());
  // A non-negative integer (parsed text holds it as unsigned, a value built
  // in code may hold it as signed).
  if (value.is_number_integer() && (value.is_number_unsigned() || value.get<std::int64_t>() >= 0)) {
    auto n = value.get<std::uint64_t>();
    // 1 reads as Trace and 5 as Error, which is the opposite direction from log_level_number,
    // where Trace is 5.
    if (n >= 1 && n <= 5) return static_cast<LogLevel>(n - 1);
    // 0 or 6 gives "invalid value: integer `6`, expected 1-5".
    return util::fail(invalid_value_error(value, "1-5"));
  }
  // Floats such as 3.0 are rejected here too, even when they hold a whole number.
  return util::fail(invalid_type_error(value, "a string or integer representing log level"));
}

}  // namespace murmel::settings
