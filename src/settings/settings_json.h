#pragma once
// The JSON forms of the settings record: the stored value (members in
// ascending key order), the reply text for the front end (compact, declared
// order) and the reader, whose error texts are part of the interface.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::settings {

// The stored value: an object with the 42 members. Never fails. A float that
// is infinite or not a number is replaced by its field's default (with a
// warning), so that a stored record can always be read back.
nlohmann::json settings_to_json(const AppSettings& settings);

// Reads a stored value: the object form (absent members take their field
// defaults; "bindings", "push_to_talk" and "audio_feedback" are required) or
// the array form of 36 to 42 elements in declared order. Returns the first
// error met. `env` serves the default of an absent "app_language".
util::Result<AppSettings> settings_from_json(const nlohmann::json& value,
                                             const EnvLookup& env = process_environment());

// The object-form half of settings_from_json.
util::Result<AppSettings> read_settings_object(const nlohmann::json& object,
                                               const EnvLookup& env = process_environment());

// Reads a bindings map (an object of binding id to binding).
util::Result<BindingMap> bindings_from_json(const nlohmann::json& value);
// Reads one binding (an object with the five members, or an array of five).
util::Result<ShortcutBinding> binding_from_json(const nlohmann::json& value);
// The stored form of one binding.
nlohmann::json binding_to_json(const ShortcutBinding& binding);

// A JSON array of strings, in list order.
nlohmann::json string_list_to_json(const std::vector<std::string>& list);

// Reply forms, members in declared order. Infinite or NaN floats are null.
nlohmann::ordered_json settings_to_reply_json(const AppSettings& settings);
nlohmann::ordered_json binding_to_reply_json(const ShortcutBinding& binding);

// The reply text of get_app_settings / get_default_settings: compact JSON,
// no white space outside strings.
std::string serialize_app_settings(const AppSettings& settings);
// For a command result: the record's text, or the error text unchanged.
util::Result<std::string> serialize_app_settings(const util::Result<AppSettings>& settings);
// A binding's reply text: {"id":…,"name":…,"description":…,"default_binding":…,"current_binding":…}.
std::string serialize_binding(const ShortcutBinding& binding);

// The record's debug text for log lines: AppSettings { bindings: {…}, push_to_talk: true, … }.
std::string settings_debug_text(const AppSettings& settings);

// Description of a JSON value found where it does not belong, as the reader's
// messages give it: "null", "boolean `true`", "integer `-1`",
// "floating point `5.0`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {found}, expected {expected}".
std::string invalid_type_error(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}".
std::string invalid_value_error(const nlohmann::json& found, std::string_view expected);

}  // namespace murmel::settings
