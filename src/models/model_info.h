#pragma once
// ModelInfo: one entry of the speech-model catalogue, and EngineType.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::models {

enum class EngineType { Parakeet };

// "Parakeet": the JSON form and the debug text.
std::string_view to_string(EngineType type);

struct ModelInfo {
  std::string id;
  std::string name;
  std::string description;
  std::string filename;  // file or folder directly inside the models folder
  std::optional<std::string> url;
  std::uint64_t size_mb = 0;
  bool is_downloaded = false;
  bool is_downloading = false;
  std::uint64_t partial_size = 0;  // bytes
  bool is_directory = false;
  EngineType engine_type = EngineType::Parakeet;
  float accuracy_score = 0.0f;  // 0 to 1
  float speed_score = 0.0f;     // 0 to 1
  bool supports_translation = false;
  bool is_recommended = false;
  std::vector<std::string> supported_languages;
  bool supports_language_selection = false;
  bool is_custom = false;

  bool operator==(const ModelInfo&) const = default;
};

// The front end's form: the 18 members in declared order; the scores in
// their shortest float32 form ("0.8"), null when not finite.
nlohmann::ordered_json to_json(const ModelInfo& info);

// `ModelInfo { id: "…", name: "…", …, url: Some("…"), … }` for debug logs.
std::string debug_text(const ModelInfo& info);

// A float32 as the JSON number with the fewest digits that reads back as the
// same float32 (0.8f gives 0.8, not 0.800000011920929); null when not finite.
nlohmann::ordered_json shortest_float_json(float value);

}  // namespace murmel::models
