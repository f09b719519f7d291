/*
 * Turns one JSON argument value into the C++ type a command body takes. There is one ArgDecoder
 * specialisation per wire type, and each returns either the value or an error built by
 * invalid_type_error or invalid_value_error. A JSON value of the wrong kind gets a type error. A
 * value of the right kind that cannot be used (a negative count, an out-of-range integer, a
 * non-finite number) gets a value error. The free functions build the reason texts and turn
 * snake_case argument names into camelCase keys.
 */
#include "commands/arg_decoder.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "settings/settings_json.h"

namespace murmel::commands {
namespace {

using settings::invalid_type_error;
using settings::invalid_value_error;

// Shared by the u64 and usize decoders. An unsigned JSON value is taken whole, and a signed one
// only when it is zero or more, so -1 is a value error rather than a type error. A float such as
// 3.0, and any non-number, is a type error naming `expected`.
util::Result<std::uint64_t> non_negative_integer(const nlohmann::json& v, std::string_view expected) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return util::fail(invalid_value_error(v, expected));
  }
  return util::fail(invalid_type_error(v, expected));
}

}  // namespace

util::Result<bool> ArgDecoder<bool>::decode(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return util::fail(invalid_type_error(v, "a boolean"));
}

util::Result<std::string> ArgDecoder<std::string>::decode(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  return util::fail(invalid_type_error(v, "a string"));
}

util::Result<std::optional<std::string>> ArgDecoder<std::optional<std::string>>::decode(const nlohmann::json& v) {
  // A JSON null decodes to an empty optional. Any other non-string, a number included, is refused
  // with the same "a string" reason as the plain string decoder.
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
  return util::fail(invalid_type_error(v, "a string"));
}

// A number that becomes infinite when narrowed would be stored as a value the
// settings reader refuses, so it is refused here as out of range.
util::Result<float> ArgDecoder<float>::decode(const nlohmann::json& v) {
  // Integers and floats both pass this kind check and are read through double.
  if (!v.is_number()) return util::fail(invalid_type_error(v, "f32"));
  auto narrowed = static_cast<float>(v.get<double>());
  if (!std::isfinite(narrowed)) return util::fail(invalid_value_error(v, "a finite f32"));
  return narrowed;
}

util::Result<double> ArgDecoder<double>::decode(const nlohmann::json& v) {
  if (!v.is_number()) return util::fail(invalid_type_error(v, "f64"));
  auto value = v.get<double>();
  // A non-finite double is refused as a value error, in the same way as the float decoder.
  if (!std::isfinite(value)) return util::fail(invalid_value_error(v, "a finite f64"));
  return value;
}

util::Result<std::uint64_t> ArgDecoder<std::uint64_t>::decode(const nlohmann::json& v) {
  return non_negative_integer(v, "u64");
}

util::Result<Usize> ArgDecoder<Usize>::decode(const nlohmann::json& v) {
  auto n = non_negative_integer(v, "usize");
  // A failed read passes its error on unchanged, and that error already names "usize".
  if (!n) return util::fail(n.error());
  // The build stops on a platform where size_t is narrower than 64 bits, because there the cast
  // below could drop high bits.
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
  return Usize{static_cast<std::size_t>(*n)};
}

util::Result<std::int64_t> ArgDecoder<std::int64_t>::decode(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    // An unsigned value above INT64_MAX, such as 9223372036854775808, is a value error; anything
    // up to INT64_MAX casts unchanged.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return util::fail(invalid_value_error(v, "i64"));
    return static_cast<std::int64_t>(n);
  }
  // Unsigned values have already returned above, so only signed integers reach this line; floats
  // and non-numbers fall through to the type error.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return util::fail(invalid_type_error(v, "i64"));
}

util::Result<std::vector<std::string>> ArgDecoder<std::vector<std::string>>::decode(const nlohmann::json& v) {
  // Decoding stops at the first non-string element and reports that element, not the whole array.
  // An empty array gives an empty vector.
  if (!v.is_array()) return util::fail(invalid_type_error(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    if (!element.is_string()) return util::fail(invalid_type_error(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

util::Result<settings::OrtAcceleratorSetting> ArgDecoder<settings::OrtAcceleratorSetting>::decode(
    const nlohmann::json& v) {
  // The three enum decoders defer to settings::enum_from_json and pass its errors through as they
  // come.
  return settings::enum_from_json<settings::OrtAcceleratorSetting>(v);
}

util::Result<settings::ModelUnloadTimeout> ArgDecoder<settings::ModelUnloadTimeout>::decode(const nlohmann::json& v) {
  return settings::enum_from_json<settings::ModelUnloadTimeout>(v);
}

util::Result<settings::LogLevel> ArgDecoder<settings::LogLevel>::decode(const nlohmann::json& v) {
  return settings::enum_from_json<settings::LogLevel>(v);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string camel_case_key(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      // Upper-casing is armed only once output has begun, so leading underscores vanish without
      // capitalising anything. For example, "_device__name" gives "deviceName" and "a_" gives "a".
      upper = !out.empty();
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

}  // namespace murmel::commands
