/*
 * Builds engine errors that pair a kind with a text, and renders them for users with a prefix
 * chosen by kind.
 */
#include "engine/engine_error.h"

namespace sondrel {

EngineError EngineError::model_not_found(const std::filesystem::path& path) {
  // The path is stored already quoted, so to_string gives "model not found: " followed by the
  // quoted path.
  return EngineError(Kind::ModelNotFound, quoted(path));
}
EngineError EngineError::inference(std::string message) { return EngineError(Kind::Inference, std::move(message)); }
EngineError EngineError::audio(std::string message) { return EngineError(Kind::Audio, std::move(message)); }
EngineError EngineError::config(std::string message) { return EngineError(Kind::Config, std::move(message)); }
EngineError EngineError::io(std::string text) { return EngineError(Kind::Io, std::move(text)); }
EngineError EngineError::other(std::string text) { return EngineError(Kind::Other, std::move(text)); }

std::string EngineError::to_string() const {
  switch (kind_) {
    case Kind::ModelNotFound: return "model not found: " + message_;
    case Kind::Inference: return "inference error: " + message_;
    case Kind::Audio: return "audio error: " + message_;
    case Kind::Config: return "config error: " + message_;
    case Kind::Io:
    // Io and Other carry a complete text of their own and get no prefix.
    case Kind::Other: return message_;
  }
  return message_;
}

std::string quoted(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    // Each backslash and double quote gets a backslash before it; example: the path x"y becomes
    // "x\"y" once the surrounding quotes are added.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace sondrel
