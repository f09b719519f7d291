// Descriptions and reply forms of the model, history and audio records.
#include "commands/audio_types.h"
#include "commands/history_wire.h"
#include "commands/model_wire.h"

namespace murmel::commands {
namespace {

// Builds a field whose third member is false and whose last member is empty. Optional values such
// as url still go through here, with their optionality carried by the described type
// std::optional<Text>.
template <class T>
FieldDescription required(TypeRegistry& r, std::string name) {
  return FieldDescription{std::move(name), WireTraits<T>::describe(r), false, {}};
}

// Starts a record description at the given header path with no fields. Callers append fields in
// wire order.
NamedTypeDescription record(std::string location) {
  NamedTypeDescription d;
  d.location = std::move(location);
  d.kind = NamedTypeDescription::Kind::Record;
  return d;
}

// Takes the variant texts in the order given. Nothing checks them against what encode writes.
NamedTypeDescription enumeration(std::string location, std::vector<std::string> variants) {
  NamedTypeDescription d;
  d.location = std::move(location);
  d.kind = NamedTypeDescription::Kind::Enumeration;
  d.variants = std::move(variants);
  return d;
}

constexpr const char* kModelInfoHeader = "src/models/model_info.h";
constexpr const char* kAudioTypesHeader = "src/commands/audio_types.h";

}  // namespace

// One variant is described: the text models::to_string gives for Parakeet. Encode writes to_string
// of whatever value it gets.
NamedTypeDescription NamedWire<models::EngineType>::define(TypeRegistry&) {
  return enumeration(kModelInfoHeader, {std::string(models::to_string(models::EngineType::Parakeet))});
}

Json NamedWire<models::EngineType>::encode(models::EngineType v) { return Json(std::string(models::to_string(v))); }

// Eighteen fields in push order. Encode hands the value to models::to_json, so these names and
// types are not derived from that writer and have to be kept in step with it by hand.
NamedTypeDescription NamedWire<models::ModelInfo>::define(TypeRegistry& r) {
  using Text = std::string;
  auto d = record(kModelInfoHeader);
  d.fields.push_back(required<Text>(r, "id"));
  d.fields.push_back(required<Text>(r, "name"));
  d.fields.push_back(required<Text>(r, "description"));
  d.fields.push_back(required<Text>(r, "filename"));
  d.fields.push_back(required<std::optional<Text>>(r, "url"));
  d.fields.push_back(required<std::uint64_t>(r, "size_mb"));
  d.fields.push_back(required<bool>(r, "is_downloaded"));
  d.fields.push_back(required<bool>(r, "is_downloading"));
  d.fields.push_back(required<std::uint64_t>(r, "partial_size"));
  d.fields.push_back(required<bool>(r, "is_directory"));
  d.fields.push_back(required<models::EngineType>(r, "engine_type"));
  d.fields.push_back(required<float>(r, "accuracy_score"));
  d.fields.push_back(required<float>(r, "speed_score"));
  d.fields.push_back(required<bool>(r, "supports_translation"));
  d.fields.push_back(required<bool>(r, "is_recommended"));
  d.fields.push_back(required<std::vector<Text>>(r, "supported_languages"));
  d.fields.push_back(required<bool>(r, "supports_language_selection"));
  d.fields.push_back(required<bool>(r, "is_custom"));
  return d;
}

Json NamedWire<models::ModelInfo>::encode(const models::ModelInfo& v) { return models::to_json(v); }

NamedTypeDescription NamedWire<history::HistoryEntry>::define(TypeRegistry& r) {
  using Text = std::string;
  // The header path is written inline here, while the model and audio records use the shared
  // constants.
  auto d = record("src/history/history_entry.h");
  d.fields.push_back(required<std::int64_t>(r, "id"));
  d.fields.push_back(required<Text>(r, "file_name"));
  d.fields.push_back(required<std::int64_t>(r, "timestamp"));
  d.fields.push_back(required<bool>(r, "saved"));
  d.fields.push_back(required<Text>(r, "title"));
  d.fields.push_back(required<Text>(r, "transcription_text"));
  d.fields.push_back(required<std::optional<Text>>(r, "post_processed_text"));
  d.fields.push_back(required<std::optional<Text>>(r, "post_process_prompt"));
  return d;
}

// As with ModelInfo, the written form comes from history::to_json, not from the field list above.
Json NamedWire<history::HistoryEntry>::encode(const history::HistoryEntry& v) { return history::to_json(v); }

// Maps the three access values to their wire texts. The unknown case breaks out of the switch to
// the shared return, so any value not matched by a case is also written as unknown.
std::string_view permission_access_text(platform::PermissionAccess access) {
  switch (access) {
    case platform::PermissionAccess::allowed: return "allowed";
    case platform::PermissionAccess::denied: return "denied";
    case platform::PermissionAccess::unknown: break;
  }
  return "unknown";
}

// The three texts are written out by hand and must stay equal to what permission_access_text
// returns.
NamedTypeDescription NamedWire<platform::PermissionAccess>::define(TypeRegistry&) {
  // Described where the command layer declares its audio records.
  return enumeration(kAudioTypesHeader, {"allowed", "denied", "unknown"});
}

Json NamedWire<platform::PermissionAccess>::encode(platform::PermissionAccess v) {
  return Json(std::string(permission_access_text(v)));
}

NamedTypeDescription NamedWire<AudioDevice>::define(TypeRegistry& r) {
  auto d = record(kAudioTypesHeader);
  // The device index is described as a string, not as a number.
  d.fields.push_back(required<std::string>(r, "index"));
  d.fields.push_back(required<std::string>(r, "name"));
  d.fields.push_back(required<bool>(r, "is_default"));
  return d;
}

// Keys match the field names in define, and values are written as the struct holds them.
Json NamedWire<AudioDevice>::encode(const AudioDevice& v) {
  Json out = Json::object();
  out["index"] = v.index;
  out["name"] = v.name;
  out["is_default"] = v.is_default;
  return out;
}

NamedTypeDescription NamedWire<CustomSounds>::define(TypeRegistry& r) {
  auto d = record(kAudioTypesHeader);
  d.fields.push_back(required<bool>(r, "start"));
  d.fields.push_back(required<bool>(r, "stop"));
  return d;
}

// Two flags, keyed exactly as define names them.
Json NamedWire<CustomSounds>::encode(const CustomSounds& v) {
  Json out = Json::object();
  out["start"] = v.start;
  out["stop"] = v.stop;
  return out;
}

NamedTypeDescription NamedWire<WindowsMicrophonePermissionStatus>::define(TypeRegistry& r) {
  using Access = platform::PermissionAccess;
  auto d = record(kAudioTypesHeader);
  d.fields.push_back(required<bool>(r, "supported"));
  d.fields.push_back(required<Access>(r, "overall_access"));
  d.fields.push_back(required<Access>(r, "device_access"));
  d.fields.push_back(required<Access>(r, "app_access"));
  d.fields.push_back(required<Access>(r, "desktop_app_access"));
  return d;
}

// Each of the four access fields goes through permission_access_text, giving the same texts the
// PermissionAccess enumeration lists.
Json NamedWire<WindowsMicrophonePermissionStatus>::encode(const WindowsMicrophonePermissionStatus& v) {
  Json out = Json::object();
  out["supported"] = v.supported;
  out["overall_access"] = permission_access_text(v.overall_access);
  out["device_access"] = permission_access_text(v.device_access);
  out["app_access"] = permission_access_text(v.app_access);
  out["desktop_app_access"] = permission_access_text(v.desktop_app_access);
  return out;
}

}  // namespace murmel::commands
