/*
 * Turns a ModelInfo into the two forms other code reads: an ordered JSON object for the front end
 * and a one-line debug text. Both forms pass the two float scores through shortest_float_digits,
 * so a score stored as 0.8f shows as 0.8 in either one. For a non-finite score, the JSON gives
 * null and the debug text spells out NaN, inf or -inf. Booleans, the optional url and the engine
 * type each get their own spelling in each form.
 */
#include "models/model_info.h"
#include "util/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace murmel::models {

namespace {

// The shortest digits that round-trip the float32.
std::string shortest_float_digits(float value) {
  char buf[64];
  // With no format argument, std::to_chars writes the shortest text that parses back to the same
  // float, so 0.8f gives "0.8" and 1.0f gives "1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // If the conversion reports an error, the caller gets "0" instead of a partial buffer.
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}


std::string_view boolean(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string_view to_string(EngineType type) {
  switch (type) {
    case EngineType::Parakeet: return "Parakeet";
  }
  // Reached only by a value outside the listed enumerators, which still gets the one known name.
  return "Parakeet";
}

nlohmann::ordered_json shortest_float_json(float value) {
  // NaN and both infinities have no JSON number form, so they become null.
  if (!std::isfinite(value)) return nullptr;
  // The decimal that round-trips the float32 has at most 9 significant
  // digits, so the double nearest to it prints back as the same decimal.
  return std::strtod(shortest_float_digits(value).c_str(), nullptr);
}

nlohmann::ordered_json to_json(const ModelInfo& info) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = info.id;
  j["name"] = info.name;
  j["description"] = info.description;
  j["filename"] = info.filename;
  // An absent url becomes JSON null rather than an empty string, so the front end can tell the two
  // apart.
  j["url"] = info.url ? nlohmann::ordered_json(*info.url) : nlohmann::ordered_json(nullptr);
  j["size_mb"] = info.size_mb;
  j["is_downloaded"] = info.is_downloaded;
  j["is_downloading"] = info.is_downloading;
  j["partial_size"] = info.partial_size;
  j["is_directory"] = info.is_directory;
  j["engine_type"] = to_string(info.engine_type);
  j["accuracy_score"] = shortest_float_json(info.accuracy_score);
  j["speed_score"] = shortest_float_json(info.speed_score);
  j["supports_translation"] = info.supports_translation;
  j["is_recommended"] = info.is_recommended;
  j["supported_languages"] = info.supported_languages;
  j["supports_language_selection"] = info.supports_language_selection;
  j["is_custom"] = info.is_custom;
  return j;
}

std::string debug_text(const ModelInfo& info) {
  // Example: 1.0f comes back from to_chars as "1" and gets ".0" appended below to make "1.0",
  // while "0.8" already has its point and is left alone.
  auto score = [](float v) {
    if (std::isnan(v)) return std::string("NaN");
    if (std::isinf(v)) return std::string(v > 0 ? "inf" : "-inf");
    std::string s = shortest_float_digits(v);
    // A whole float keeps its ".0" in debug text.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  };
  std::string languages = "[";
  for (std::size_t i = 0; i < info.supported_languages.size(); ++i) {
    if (i) languages += ", ";
    languages += util::debug_quoted(info.supported_languages[i]);
  }
  languages += "]";
  std::string out = "ModelInfo { ";
  out += "id: " + util::debug_quoted(info.id);
  out += ", name: " + util::debug_quoted(info.name);
  out += ", description: " + util::debug_quoted(info.description);
  out += ", filename: " + util::debug_quoted(info.filename);
  out += ", url: " + (info.url ? "Some(" + util::debug_quoted(*info.url) + ")" : std::string("None"));
  // size_mb and partial_size print as plain unsigned integers with no unit; partial_size counts
  // bytes.
  out += ", size_mb: " + std::to_string(info.size_mb);
  out += ", is_downloaded: " + std::string(boolean(info.is_downloaded));
  out += ", is_downloading: " + std::string(boolean(info.is_downloading));
  out += ", partial_size: " + std::to_string(info.partial_size);
  out += ", is_directory: " + std::string(boolean(info.is_directory));
  out += ", engine_type: " + std::string(to_string(info.engine_type));
  out += ", accuracy_score: " + score(info.accuracy_score);
  out += ", speed_score: " + score(info.speed_score);
  out += ", supports_translation: " + std::string(boolean(info.supports_translation));
  out += ", is_recommended: " + std::string(boolean(info.is_recommended));
  out += ", supported_languages: " + languages;
  out += ", supports_language_selection: " + std::string(boolean(info.supports_language_selection));
  out += ", is_custom: " + std::string(boolean(info.is_custom));
  out += " }";
  return out;
}

}  // namespace murmel::models
