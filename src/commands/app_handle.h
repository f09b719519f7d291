#pragma once
// AppHandle: what every command body receives besides its arguments: the
// application's shared state and the label of the calling window.
#include <string>

#include "platform/app_state.h"

namespace murmel::commands {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kOverlayWindow = "recording_overlay";

struct AppHandle {
  platform::AppState& state;
  std::string window = kMainWindow;
};

}  // namespace murmel::commands
