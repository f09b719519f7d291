#pragma once
// Decoding of one wire argument from its JSON value. The reasons are the
// texts the pages see after "invalid args `key` for command `name`: ".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/settings_enums.h"
#include "util/result.h"

namespace murmel::commands {

// A pointer-sized unsigned argument; on this platform std::size_t and
// std::uint64_t are one type, and the two are described differently.
struct Usize {
  std::size_t value = 0;
};

template <class T>
struct ArgDecoder;  // no specialisation: not a wire type

template <class T>
concept WireType = requires(const nlohmann::json& v) {
  { ArgDecoder<T>::decode(v) } -> std::same_as<util::Result<T>>;
};

// Nullable arguments read an absent key as none.
template <class T>
inline constexpr bool kNullable = false;
template <class T>
inline constexpr bool kNullable<std::optional<T>> = true;

template <>
struct ArgDecoder<bool> {
  static util::Result<bool> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::string> {
  static util::Result<std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::optional<std::string>> {
  static util::Result<std::optional<std::string>> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<float> {
  static util::Result<float> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<double> {
  static util::Result<double> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::uint64_t> {
  static util::Result<std::uint64_t> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<Usize> {
  static util::Result<Usize> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::int64_t> {
  static util::Result<std::int64_t> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::vector<std::string>> {
  static util::Result<std::vector<std::string>> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<settings::OrtAcceleratorSetting> {
  static util::Result<settings::OrtAcceleratorSetting> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<settings::ModelUnloadTimeout> {
  static util::Result<settings::ModelUnloadTimeout> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<settings::LogLevel> {
  static util::Result<settings::LogLevel> decode(const nlohmann::json& v);
};

// "command {} missing required key {}"
std::string missing_key_reason(std::string_view command, std::string_view key);
// "command {} expected a value for key {} but the IPC call used a bytes payload"
std::string bytes_payload_reason(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// "device_name" -> "deviceName"
std::string camel_case_key(std::string_view snake);

}  // namespace murmel::commands
