#pragma once
// The eleven enumerations of the settings record. Each value has a stored
// text (the form kept in the settings file and exchanged with the front end)
// and a debug name (what log lines print). Values keep their declared order:
// error messages list the stored texts in it and LogLevel's integer form
// depends on it.
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace murmel::settings {

enum class SoundTheme { Marimba, Pop, Custom };
enum class OverlayPosition { None, Top, Bottom };
enum class LogLevel { Trace, Debug, Info, Warn, Error };
enum class ModelUnloadTimeout { Never, Immediately, Min2, Min5, Min10, Min15, Hour1, Sec5 };
enum class RecordingRetentionPeriod { Never, PreserveLimit, Days3, Weeks2, Months3 };
enum class PasteMethod { CtrlV, Direct, None, ShiftInsert, CtrlShiftV, ExternalScript };
enum class ClipboardHandling { DontModify, CopyToClipboard };
enum class AutoSubmitKey { Enter, CtrlEnter, CmdEnter };
// Framework: the desktop layer's own global-shortcut service (GlobalShortcut),
// stored as "framework" (debug name "Framework"); this is the one place that
// text is fixed, the front end and the shortcut layer use kFrameworkKeyboardImplementation.
// TobrinKeys: the program's own keyboard-hook back-end, stored as "tobrin_keys".
enum class KeyboardImplementation { Framework, TobrinKeys };
enum class TypingTool { Auto, Wtype, Kwtype, Dotool, Ydotool, Xdotool };
enum class OrtAcceleratorSetting { Auto, Cpu, Cuda, DirectMl, Rocm };

inline constexpr std::string_view kFrameworkKeyboardImplementation = "framework";
inline constexpr std::string_view kTobrinKeysKeyboardImplementation = "tobrin_keys";

template <class E>
struct EnumEntry {
  E value;
  std::string_view stored;  // "min5"
  std::string_view debug;   // "Min5"
};

// enum_entries<E>(): every value of E in declared order with its texts.
template <class E>
std::span<const EnumEntry<E>> enum_entries();

#define MURMEL_SETTINGS_ENUM(E) \
  template <>                   \
  std::span<const EnumEntry<E>> enum_entries<E>();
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

// The stored text of a value ("min5"). Never fails.
template <class E>
std::string_view stored_text(E value) {
  for (const auto& e : enum_entries<E>())
    if (e.value == value) return e.stored;
  return {};
}

// The debug name of a value ("Min5"). Never fails.
template <class E>
std::string_view debug_name(E value) {
  for (const auto& e : enum_entries<E>())
    if (e.value == value) return e.debug;
  return {};
}

// The value whose stored text is exactly `name` (case counts), or none.
template <class E>
std::optional<E> find_stored_text(std::string_view name) {
  for (const auto& e : enum_entries<E>())
    if (e.stored == name) return e.value;
  return std::nullopt;
}

// "unknown variant `{name}`, expected one of `a`, `b`, ..." ("`a` or `b`"
// for an enumeration of two values).
std::string unknown_variant_error(std::string_view name, std::span<const std::string_view> expected);

template <class E>
std::string unknown_variant_error(std::string_view name) {
  std::array<std::string_view, 16> texts{};
  std::size_t n = 0;
  for (const auto& e : enum_entries<E>()) texts[n++] = e.stored;
  return unknown_variant_error(name, std::span<const std::string_view>(texts.data(), n));
}

// The name matcher: text to value, or the unknown-variant error.
template <class E>
util::Result<E> parse_enum(std::string_view name) {
  if (auto v = find_stored_text<E>(name)) return *v;
  return util::fail(unknown_variant_error<E>(name));
}

inline util::Result<OrtAcceleratorSetting> parse_ort_accelerator(std::string_view name) {
  return parse_enum<OrtAcceleratorSetting>(name);
}
inline util::Result<ModelUnloadTimeout> parse_model_unload_timeout(std::string_view name) {
  return parse_enum<ModelUnloadTimeout>(name);
}
// Ignores letter case ("WARN" reads as warn); the error quotes `name` as given.
util::Result<LogLevel> parse_log_level(std::string_view name);

// The file log's level number: trace 5, debug 4, info 3, warn 2, error 1.
int log_level_number(LogLevel level);

// Writing: the stored text as a JSON string.
template <class E>
nlohmann::json enum_to_json(E value) {
  return nlohmann::json(std::string(stored_text(value)));
}

// Reading from a JSON value: a string holding a stored text, or an object with
// exactly one member whose key is a stored text and whose value is null.
// (LogLevel: a string in any letter case, or an integer 1-5.)
template <class E>
util::Result<E> enum_from_json(const nlohmann::json& value);

#define MURMEL_SETTINGS_ENUM(E) \
  template <>                   \
  util::Result<E> enum_from_json<E>(const nlohmann::json& value);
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

}  // namespace murmel::settings
