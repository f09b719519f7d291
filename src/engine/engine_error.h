#pragma once
// The error type of the speech engine. The manager embeds its text (to_string)
// in its own messages.
#include <filesystem>
#include <string>

namespace sondrel {

class EngineError {
 public:
  enum class Kind { ModelNotFound, Inference, Audio, Config, Io, Other };

  static EngineError model_not_found(const std::filesystem::path& path);
  static EngineError inference(std::string message);
  static EngineError audio(std::string message);
  static EngineError config(std::string message);
  // A file or operating-system error; `text` is that error's own text.
  static EngineError io(std::string text);
  static EngineError other(std::string text);

  Kind kind() const { return kind_; }
  // What the error carries: the message, the OS text, or the quoted path.
  const std::string& message() const { return message_; }
  // The text shown to the user, e.g. "inference error: Missing output: features".
  std::string to_string() const;

 private:
  EngineError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

// A path as it appears in log and error texts: between double quotes, with
// backslashes and double quotes escaped.
std::string quoted(const std::filesystem::path& path);

}  // namespace sondrel
