#pragma once
// ModelStateEvent: the payload of "model-state-changed", sent whenever the
// speech engine's model starts or finishes loading, fails, is unloaded, or a
// new selection is stored without a load.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace murmel::models {

inline constexpr const char* kModelStateChanged = "model-state-changed";

struct ModelStateEvent {
  // "loading_started", "loading_completed", "loading_failed", "unloaded" or
  // "selection_changed".
  std::string event_type;
  std::optional<std::string> model_id;
  std::optional<std::string> model_name;
  std::optional<std::string> error;

  // Every key present, in this order; none is null.
  nlohmann::ordered_json to_json() const {
    auto opt = [](const std::optional<std::string>& v) -> nlohmann::ordered_json {
      return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["event_type"] = event_type;
    j["model_id"] = opt(model_id);
    j["model_name"] = opt(model_name);
    j["error"] = opt(error);
    return j;
  }

  bool operator==(const ModelStateEvent&) const = default;
};

}  // namespace murmel::models
