#pragma once
// The records the audio and device commands answer with, and how they are
// described and written on the wire.
#include <string>

#include "commands/wire_traits.h"
#include "platform/consent.h"

namespace murmel::commands {

// One entry of a device list; the index travels as text.
struct AudioDevice {
  std::string index;
  std::string name;
  bool is_default = false;

  bool operator==(const AudioDevice&) const = default;
};

// Whether "custom_start.wav" and "custom_stop.wav" are in the data folder.
struct CustomSounds {
  bool start = false;
  bool stop = false;
};

// The three microphone consent switches and their combined verdict.
struct WindowsMicrophonePermissionStatus {
  bool supported = true;
  platform::PermissionAccess overall_access = platform::PermissionAccess::unknown;
  platform::PermissionAccess device_access = platform::PermissionAccess::unknown;
  platform::PermissionAccess app_access = platform::PermissionAccess::unknown;
  platform::PermissionAccess desktop_app_access = platform::PermissionAccess::unknown;
};

// "allowed", "denied", "unknown".
std::string_view permission_access_text(platform::PermissionAccess access);

template <>
struct NamedWire<platform::PermissionAccess> {
  static constexpr std::string_view kName = "PermissionAccess";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(platform::PermissionAccess v);
};

template <>
struct NamedWire<AudioDevice> {
  static constexpr std::string_view kName = "AudioDevice";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const AudioDevice& v);
};

template <>
struct NamedWire<CustomSounds> {
  static constexpr std::string_view kName = "CustomSounds";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const CustomSounds& v);
};

template <>
struct NamedWire<WindowsMicrophonePermissionStatus> {
  static constexpr std::string_view kName = "WindowsMicrophonePermissionStatus";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const WindowsMicrophonePermissionStatus& v);
};

}  // namespace murmel::commands
