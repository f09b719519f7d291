#pragma once
// Invocation: one call from a page, as the bridge hands it over. Its Reply
// must be settled exactly once, from any thread; a reply dropped unsettled
// rejects the call itself so that the page is never left waiting.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace murmel::commands {

using Json = nlohmann::ordered_json;

// Raw bytes instead of a JSON object of arguments.
using BytesPayload = std::vector<std::uint8_t>;
using Args = nlohmann::json;  // the arguments object (member order does not matter)
using Payload = std::variant<Args, BytesPayload>;

inline constexpr const char* kCommandsLogTarget = "murmel_lib::commands";
inline constexpr const char* kReplyDroppedText = "internal error: the command ended without an answer";

// How the bridge receives the settlement: ok=true resolves the page's call
// with `value`, ok=false rejects it with `value`.
using ReplySink = std::function<void(bool ok, Json value)>;

class Reply {
 public:
  Reply();
  explicit Reply(ReplySink sink, std::string command = {});
  ~Reply();
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Each settles the call; a second settlement is ignored (and logged).
  void resolve(Json value);
  void reject(Json value);
  bool settled() const;

 private:
  struct Shared;
  void settle(bool ok, Json value);
  std::unique_ptr<Shared> shared_;
};

struct Invocation {
  std::string command;
  Payload payload = Args::object();
  std::string window = "main";  // label of the calling window
  Reply reply;
};

}  // namespace murmel::commands
