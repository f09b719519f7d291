#pragma once
// Microphone consent: the operating system's privacy switches for the
// microphone, read as three-way answers. The source layer hands over a raw
// stored value; the decoder here turns it into an answer and never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmel::platform {

enum class PermissionAccess { allowed = 0, denied = 1, unknown = 2 };

enum class ConsentHive { local_machine, current_user };

inline constexpr std::string_view kMicrophoneConsentKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";
inline constexpr std::string_view kMicrophoneConsentDesktopAppsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone\\NonPackaged";
inline constexpr std::string_view kConsentValueName = "Value";

// A stored value as the system keeps it: its type and its bytes (UTF-16LE
// for the string types).
struct ConsentValue {
  enum class Type { string, expandable_string, multi_string, other };
  Type type = Type::other;
  std::vector<std::uint8_t> data;
};

class Consent {
 public:
  virtual ~Consent() = default;
  // The value `name` under `key` of `hive`, whole; none when the key or the
  // value is missing or cannot be read.
  virtual std::optional<ConsentValue> read_value(ConsentHive hive, std::string_view key,
                                                 std::string_view name) const = 0;
};

// The answer a stored value gives: only "deny" and "allow" (ASCII letters in
// any case, trailing NULs dropped) are answers; everything else is unknown.
PermissionAccess decode_consent(const std::optional<ConsentValue>& value);

// decode_consent of the value "Value" under `key`.
PermissionAccess read_microphone_consent(const Consent& source, ConsentHive hive, std::string_view key);

}  // namespace murmel::platform
