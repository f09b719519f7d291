/*
 * Maps each C++ type that crosses to the pages onto a description and a JSON encoder. Primitives,
 * Usize, optionals and vectors have fixed specialisations, and optionals and vectors recurse into
 * their element's traits. Named types supply a NamedWire with kName, define and encode; the
 * constrained WireTraits registers their definition the first time describe meets the name and
 * answers with a reference. The settings enumerations get their NamedWire from a macro that lists
 * their stored texts as variants.
 */
#pragma once
// WireTraits<T>: how a value of T is described (TypeDescription) and how it
// is written into a reply (JSON). Records keep their members in declared
// order. Named types register their description once in the TypeRegistry.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/arg_decoder.h"
#include "commands/invocation.h"
#include "commands/type_description.h"
#include "settings/app_settings.h"
#include "settings/settings_enums.h"

namespace murmel::commands {

template <class T>
struct WireTraits;  // no specialisation: the type cannot travel

template <class T>
concept Describable = requires(TypeRegistry& r, const T& v) {
  { WireTraits<T>::describe(r) } -> std::same_as<TypeDescription>;
  { WireTraits<T>::encode(v) } -> std::same_as<Json>;
};

// Each primitive describes itself by a fixed name and encodes by direct conversion to Json; the
// names must be ones type_schema recognises, or they fall into its integer case.
#define MURMEL_PRIMITIVE_WIRE(T, NAME)                                                        \
  template <>                                                                                 \
  struct WireTraits<T> {                                                                      \
    static TypeDescription describe(TypeRegistry&) { return TypeDescription::primitive(NAME); } \
    static Json encode(const T& v) { return Json(v); }                                        \
  };
MURMEL_PRIMITIVE_WIRE(bool, "bool")
MURMEL_PRIMITIVE_WIRE(std::string, "string")
MURMEL_PRIMITIVE_WIRE(float, "f32")
MURMEL_PRIMITIVE_WIRE(double, "f64")
MURMEL_PRIMITIVE_WIRE(std::uint64_t, "u64")
MURMEL_PRIMITIVE_WIRE(std::int64_t, "i64")
#undef MURMEL_PRIMITIVE_WIRE

template <>
struct WireTraits<Usize> {
  static TypeDescription describe(TypeRegistry&) { return TypeDescription::primitive("usize"); }
  // Encodes the wrapped value; the description uses the name usize, which type_schema writes as an
  // integer with minimum 0.
  static Json encode(const Usize& v) { return Json(v.value); }
};

template <class T>
struct WireTraits<std::optional<T>> {
  static TypeDescription describe(TypeRegistry& r) { return TypeDescription::nullable(WireTraits<T>::describe(r)); }
  // An empty optional is written as JSON null, matching the nullable description.
  static Json encode(const std::optional<T>& v) { return v ? WireTraits<T>::encode(*v) : Json(nullptr); }
};

template <class T>
struct WireTraits<std::vector<T>> {
  static TypeDescription describe(TypeRegistry& r) { return TypeDescription::list(WireTraits<T>::describe(r)); }
  static Json encode(const std::vector<T>& v) {
    Json out = Json::array();
    // Each element is encoded in order through its own traits; an empty vector gives an empty
    // array.
    for (const auto& item : v) out.push_back(WireTraits<T>::encode(item));
    return out;
  }
};

// Named records and enumerations: NamedWire<T> gives the name and the
// definition; describing a use registers the definition once.
template <class T>
struct NamedWire;

// Chosen for any T whose NamedWire declares kName; the requires clause makes this partial
// specialisation apply only then.
template <class T>
  requires requires { NamedWire<T>::kName; }
struct WireTraits<T> {
  static TypeDescription describe(TypeRegistry& r) {
    std::string name(NamedWire<T>::kName);
    // The contains check makes a type used by several fields be defined once; define receives r so
    // the types it refers to are registered as well.
    if (!r.contains(name)) {
      auto definition = NamedWire<T>::define(r);
      // The name comes from kName, so define need not set it, and it must be set before add hashes
      // the location and name.
      definition.name = name;
      r.add(std::move(definition));
    }
    return TypeDescription::reference(std::move(name));
  }
  static Json encode(const T& v) { return NamedWire<T>::encode(v); }
};

// The enumerations of the settings record, described by their stored texts.
template <class E>
NamedTypeDescription settings_enum_definition(std::string documentation = {}) {
  NamedTypeDescription d;
  d.location = "src/settings/settings_enums.h";
  d.documentation = std::move(documentation);
  d.kind = NamedTypeDescription::Kind::Enumeration;
  // Variants follow the order of enum_entries and use each entry's stored text.
  for (const auto& e : settings::enum_entries<E>()) d.variants.emplace_back(e.stored);
  return d;
}

// kName is the enumeration's name as written, e.g. "LogLevel"; define ignores the registry since
// an enumeration refers to no other type, and encode writes the stored_text of the value.
#define MURMEL_SETTINGS_ENUM_WIRE(E)                                                             \
  template <>                                                                                    \
  struct NamedWire<settings::E> {                                                                \
    static constexpr std::string_view kName = #E;                                                \
    static NamedTypeDescription define(TypeRegistry&) { return settings_enum_definition<settings::E>(); } \
    static Json encode(settings::E v) { return Json(std::string(settings::stored_text(v))); }   \
  };
MURMEL_SETTINGS_ENUM_WIRE(SoundTheme)
MURMEL_SETTINGS_ENUM_WIRE(OverlayPosition)
MURMEL_SETTINGS_ENUM_WIRE(LogLevel)
MURMEL_SETTINGS_ENUM_WIRE(ModelUnloadTimeout)
MURMEL_SETTINGS_ENUM_WIRE(RecordingRetentionPeriod)
MURMEL_SETTINGS_ENUM_WIRE(PasteMethod)
MURMEL_SETTINGS_ENUM_WIRE(ClipboardHandling)
MURMEL_SETTINGS_ENUM_WIRE(AutoSubmitKey)
MURMEL_SETTINGS_ENUM_WIRE(KeyboardImplementation)
MURMEL_SETTINGS_ENUM_WIRE(TypingTool)
MURMEL_SETTINGS_ENUM_WIRE(OrtAcceleratorSetting)
#undef MURMEL_SETTINGS_ENUM_WIRE

template <>
struct NamedWire<settings::ShortcutBinding> {
  static constexpr std::string_view kName = "ShortcutBinding";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const settings::ShortcutBinding& v);
};

template <>
struct NamedWire<settings::AppSettings> {
  static constexpr std::string_view kName = "AppSettings";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const settings::AppSettings& v);
};

}  // namespace murmel::commands
